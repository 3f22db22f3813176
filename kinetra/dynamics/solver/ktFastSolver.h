#pragma once

#include <memory>
#include <vector>

#include "kinetra/common/ktMath.h"
#include "kinetra/dynamics/solver/ktConstraintColouring.h"
#include "kinetra/dynamics/solver/ktContactBatch.h"

class ktIsland;
class ktThreadPool;
struct ktBatchKernels;

// The velocity and position passes of an island's contacts, coloured and batched. Prepares its
// constraints with the island's contact solver (so masses, biases and warm starting match the
// sequential path), solves every colour's batches in SIMD over a thread pool, and hands the impulses
// back to that solver. Joints keep their sequential passes between the contact passes.
class ktFastSolver {
public:
    ktFastSolver();
    ~ktFastSolver();
    ktFastSolver(const ktFastSolver&) = delete;
    ktFastSolver& operator=(const ktFastSolver&) = delete;

    // 0 sizes the pool from the hardware; 1 solves on the calling thread alone.
    void setThreadCount(int threads);
    int threadCount() const;
    // The solver's threads, for other phases of the step to share.
    ktThreadPool& threadPool() { return *pool; }
    // Replaces the island's warm start, velocity passes, position integration and position passes.
    void solve(ktIsland& island, const ktTimeStep& step);
    // For tests: solvers created afterwards use the portable kernels instead of the best the
    // processor offers.
    static void preferPortableKernels(bool flag);
    // For tests: solvers created afterwards spread every colour of more than one batch over the
    // threads, however little work it holds.
    static void shareEveryColour(bool flag);

private:
    void pack(ktIsland& island, const ktTimeStep& step);
    void packColour(const ktIsland& island, int colour, const ktTimeStep& step);
    void unpackImpulses(ktIsland& island);
    void loadVelocities(const ktIsland& island);
    void storeVelocities(ktIsland& island) const;
    void loadPositions(const ktIsland& island);
    void storePositions(ktIsland& island) const;
    template <class Pass>
    void forEachColour(Pass& pass);
    float positionPass(float baumgarte);

    std::unique_ptr<ktThreadPool> pool;
    int requestedThreads = 0;
    const ktBatchKernels* kernels = nullptr;
    int smallestGrain;
    ktConstraintColouring colouring;
    std::vector<int> bodies1, bodies2;
    std::vector<ktContactBatch> batches;
    // Batches of colour c: colourBatches[c] .. colourBatches[c + 1] - 1.
    std::vector<int> colourBatches;
    // Where each constraint sits: batch * batchWidth + lane.
    std::vector<int> lanes;
    std::vector<ktSlotVelocity> velocities;
    std::vector<ktSlotPosition> positions;
    // Smallest separation seen by each thread in one position pass.
    std::vector<float> threadMinSeparation;
};
