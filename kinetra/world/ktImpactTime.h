#pragma once

namespace kinetra::detail {

// Turns a time of impact over the rest of the step after t0 into a fraction of the whole step. A
// time that rounds back to t0 or earlier would choose the same contact again and again without
// advancing anything, so that contact is done for this step (1).
float impactFraction(float toi, float t0);

}  // namespace kinetra::detail
