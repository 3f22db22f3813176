#pragma once

#include "kinetra/dynamics/solver/ktContactBatch.h"

// The three passes over a run of batches, in one instruction set.
struct ktBatchKernels {
    void (*warmStart)(ktContactBatch* batches, int first, int last, ktSlotVelocity* velocities);
    void (*solveVelocity)(ktContactBatch* batches, int first, int last, ktSlotVelocity* velocities);
    // Returns the smallest separation met (zero at most).
    float (*solvePosition)(ktContactBatch* batches, int first, int last, ktSlotPosition* positions, float baumgarte);
    const char* name;
};

const ktBatchKernels& sse2BatchKernels();
const ktBatchKernels& avx2BatchKernels();
// AVX2 where the processor has it, SSE2 otherwise.
const ktBatchKernels& bestBatchKernels();
