#pragma once

#include <ostream>

#include "kinetra/common/ktMath.h"

// Lets failing expectations show vectors as numbers rather than bytes.
inline void PrintTo(const ktVec2& v, std::ostream* os) { *os << "(" << v.x << ", " << v.y << ")"; }
