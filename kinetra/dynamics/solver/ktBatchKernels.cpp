/*
 * Asks the processor about AVX2 on the first call only and returns that same kernel set from then
 * on.
 */
#include "kinetra/dynamics/solver/ktBatchKernels.h"

const ktBatchKernels& bestBatchKernels() {
    static const ktBatchKernels& best = __builtin_cpu_supports("avx2") ? avx2BatchKernels() : sse2BatchKernels();
    return best;
}
