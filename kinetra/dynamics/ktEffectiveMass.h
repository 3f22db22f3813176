#pragma once

namespace kinetra::detail {

// 1 / k for a row of K = J M^-1 J^T, or 0 when nothing can move along it (a static pair, a body with
// inertia but no mass touched through its centre). k is a sum of inverse masses and squared lever arms,
// so it is never negative and `k > 0` is `k != 0`; only a NaN k (an infinite inverse inertia times a
// zero arm) tells them apart, and it gets no impulse rather than one that spreads the NaN.
inline float effectiveMass(float k) { return k > 0.0f ? 1.0f / k : 0.0f; }

}  // namespace kinetra::detail
