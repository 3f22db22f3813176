#pragma once

#include "kinetra/common/ktMath.h"

class ktShape;

// Fraction of the rest of the step, from sweep1's start time, at which the two cores first come within
// a small target distance of each other; 1 when they do not within the step. Conservative
// advancement: it never steps past the first contact.
float timeOfImpact(const ktShape* shape1, const ktMotionSweep& sweep1, const ktShape* shape2,
                   const ktMotionSweep& sweep2);
