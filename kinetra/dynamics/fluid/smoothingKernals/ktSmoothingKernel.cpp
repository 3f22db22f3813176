/*
 * Stores h with its square and cube, so changing h later leaves both stale.
 */
#include "kinetra/dynamics/fluid/smoothingKernals/ktSmoothingKernel.h"

ktSmoothingKernel::ktSmoothingKernel(float h_) : h(h_), h2(h_ * h_), h3(h_ * h_ * h_) {}
