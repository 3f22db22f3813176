/*
 * Solves an island's contacts by copying them into eight-lane batches, grouped by colour, and
 * running SIMD kernels over those batches on a thread pool. The kernels work on compact velocity
 * and position slots rather than on the bodies, so slots are loaded from the bodies before the
 * passes and stored back after them. Joints work on the bodies themselves, which is why solve
 * stores and reloads the slots around each joint pass. Within a colour no two constraints share a
 * moving body, so its batches can run at once, while the colours themselves must follow one
 * another.
 */
#include "kinetra/dynamics/solver/ktFastSolver.h"

#include <algorithm>
#include <atomic>

#include "kinetra/dynamics/contact/ktContactSolver.h"
#include "kinetra/dynamics/joints/ktJoint.h"
#include "kinetra/dynamics/ktBody.h"
#include "kinetra/dynamics/ktIsland.h"
#include "kinetra/dynamics/solver/ktBatchKernels.h"
#include "kinetra/dynamics/solver/ktThreadPool.h"

namespace {

constexpr uint32_t allLanes = 0xffffffffu;

std::atomic<bool> portableKernelsPreferred{false};
std::atomic<bool> everyColourShared{false};

// Grows but never shrinks: after an island of 500 bodies, one of 20 leaves the larger storage in
// place. A vector's size is therefore no guide to how many entries are current; the counts come
// from the island and from colourBatches.
template <typename T>
void ensureSize(std::vector<T>& storage, size_t size) {
    if (storage.size() < size) {
        storage.resize(size);
    }
}

// Batches per chunk handed to one thread: enough to pay for the hand-over (a batch of the velocity
// pass takes about a tenth of a microsecond; handing a chunk over and moving its bodies' slots between
// cores costs a few microseconds, more when the machine is busy), few enough to share. A colour of no
// more than this runs on the calling thread alone, so small islands never wait for other threads.
constexpr int minimumGrain = 64;

// Aims at about four chunks per thread, but none below the smallest grain. With 4 threads and a
// smallest grain of 64, 2000 batches give 2000 / 16 = 125 per chunk, while 400 give 25, raised to
// 64.
int grainFor(int batchCount, int threads, int smallest) { return std::max(smallest, batchCount / (4 * threads)); }

void packPoint(ktBatchPoint& out, int lane, const ktContactConstraintPoint& p, const ktBody& b1, const ktBody& b2,
               const ktTimeStep& step) {
    out.active[lane] = allLanes;
    out.r1x[lane] = p.r1.x;
    out.r1y[lane] = p.r1.y;
    out.r2x[lane] = p.r2.x;
    out.r2y[lane] = p.r2.y;
    out.normalMass[lane] = p.normalMass;
    out.tangentMass[lane] = p.tangentMass;
    out.velocityBias[lane] = p.velocityBias;
    // Scaled by the step ratio here as the sequential warm start does; cleared without warm starting.
    out.normalImpulse[lane] = step.warmStarting ? p.normalImpulse * step.dtRatio : 0.0f;
    out.tangentImpulse[lane] = step.warmStarting ? p.tangentImpulse * step.dtRatio : 0.0f;
    // Anchors are taken relative to the centre of mass because the position slots hold that
    // centre, not the body's origin.
    const ktVec2 arm1 = p.localAnchor1 - b1.sweep.localCenter;
    const ktVec2 arm2 = p.localAnchor2 - b2.sweep.localCenter;
    out.arm1x[lane] = arm1.x;
    out.arm1y[lane] = arm1.y;
    out.arm2x[lane] = arm2.x;
    out.arm2y[lane] = arm2.y;
    out.separation[lane] = p.separation;
    out.equalizedMass[lane] = p.equalizedMass;
}

void packLane(ktContactBatch& out, int lane, const ktContactConstraint& c, const ktTimeStep& step) {
    const ktBody& b1 = *c.body1;
    const ktBody& b2 = *c.body2;
    // The real slot index is kept even for a static body, unlike in pack, because the kernels
    // still read its slot. The writes flags are what keep lanes from storing to it.
    out.body1[lane] = b1.islandIndex;
    out.body2[lane] = b2.islandIndex;
    out.writes1[lane] = b1.isStatic ? 0 : 1;
    out.writes2[lane] = b2.isStatic ? 0 : 1;
    out.nx[lane] = c.normal.x;
    out.ny[lane] = c.normal.y;
    out.friction[lane] = c.friction;
    out.m1[lane] = b1.inverseMass;
    out.i1[lane] = b1.inverseInertia;
    out.m2[lane] = b2.inverseMass;
    out.i2[lane] = b2.inverseInertia;
    // Inverse mass and inertia scaled by the body's own mass, for the position pass. Where mass
    // and inverse mass are reciprocals e is 1, and a zero inverse mass makes it 0.
    out.e1[lane] = b1.mass * b1.inverseMass;
    out.f1[lane] = b1.mass * b1.inverseInertia;
    out.e2[lane] = b2.mass * b2.inverseMass;
    out.f2[lane] = b2.mass * b2.inverseInertia;
    // A one-point lane leaves twoPoints and the block at the zeros packColour put there.
    if (c.pointCount == 2) {
        out.twoPoints[lane] = allLanes;
        // k12 stands for both off-diagonal terms. The inverse is stored in full, and since the
        // matrices are held by column, b12 comes from col2.x.
        out.k11[lane] = c.blockMatrix.col1.x;
        out.k12[lane] = c.blockMatrix.col1.y;
        out.k22[lane] = c.blockMatrix.col2.y;
        out.b11[lane] = c.blockMass.col1.x;
        out.b12[lane] = c.blockMass.col2.x;
        out.b21[lane] = c.blockMass.col1.y;
        out.b22[lane] = c.blockMass.col2.y;
    }
    for (int j = 0; j < c.pointCount; ++j) {
        packPoint(out.points[j], lane, c.points[j], b1, b2, step);
    }
}

}  // namespace

// Both test flags are read only here, so changing one later leaves existing solvers as they are.
ktFastSolver::ktFastSolver()
    : kernels(portableKernelsPreferred.load() ? &sse2BatchKernels() : &bestBatchKernels()),
      smallestGrain(everyColourShared.load() ? 1 : minimumGrain) {
    setThreadCount(0);
}

// Defined here because destroying the unique_ptr needs the complete ktThreadPool, which the header
// only declares.
ktFastSolver::~ktFastSolver() = default;

void ktFastSolver::setThreadCount(int threads) {
    // The check for a pool matters in the constructor: requestedThreads is already 0 there, and
    // comparing the number alone would return without creating one.
    if (pool && threads == requestedThreads) {
        return;
    }
    requestedThreads = threads;
    // The old pool is destroyed before the new one is built, so the two never exist together.
    pool.reset();
    pool = std::make_unique<ktThreadPool>(threads);
    threadMinSeparation.assign(static_cast<size_t>(pool->threadCount()), 0.0f);
}

int ktFastSolver::threadCount() const { return pool->threadCount(); }

void ktFastSolver::preferPortableKernels(bool flag) { portableKernelsPreferred.store(flag); }

void ktFastSolver::shareEveryColour(bool flag) { everyColourShared.store(flag); }

// Colours the contacts, works out where each colour's batches begin, then fills them. The ranges
// must be complete before packing starts, since colours may be packed in parallel and each finds
// its place through colourBatches.
void ktFastSolver::pack(ktIsland& island, const ktTimeStep& step) {
    const ktContactSolver& solver = *island.contactSolver;
    const int count = solver.constraintCount;
    ensureSize(bodies1, static_cast<size_t>(count));
    ensureSize(bodies2, static_cast<size_t>(count));
    for (int k = 0; k < count; ++k) {
        const ktContactConstraint& c = solver.constraints[static_cast<size_t>(k)];
        // Static bodies become -1 so that contacts resting on the same ground can still share a
        // colour.
        bodies1[k] = c.body1->isStatic ? -1 : c.body1->islandIndex;
        bodies2[k] = c.body2->isStatic ? -1 : c.body2->islandIndex;
    }
    colouring.colour(bodies1.data(), bodies2.data(), count, island.bodyCount);

    const int colours = colouring.colourCount();
    ensureSize(colourBatches, static_cast<size_t>(colours) + 1);
    int batchCount = 0;
    for (int c = 0; c < colours; ++c) {
        colourBatches[c] = batchCount;
        const int size = colouring.colourStart[c + 1] - colouring.colourStart[c];
        // Rounds up, as a colour never shares a batch with another: 17 constraints take (17 + 7) /
        // 8 = 3 batches, the last with one lane in use.
        batchCount += (size + batchWidth - 1) / batchWidth;
    }
    colourBatches[colours] = batchCount;
    ensureSize(batches, static_cast<size_t>(batchCount));
    ensureSize(lanes, static_cast<size_t>(count));

    // Each colour fills batches and lanes of its own, so the colours are packed on every thread at
    // once when there are enough batches for the hand-over to pay.
    auto packColours = [&](int begin, int end, int) {
        for (int c = begin; c < end; ++c) {
            packColour(island, c, step);
        }
    };
    // With a smallest grain of 64, more than 1024 batches are needed before colours are handed out
    // singly; otherwise the grain covers all of them.
    pool->parallelFor(colours, batchCount > 16 * smallestGrain ? 1 : colours, packColours);
}

void ktFastSolver::packColour(const ktIsland& island, int colour, const ktTimeStep& step) {
    const ktContactSolver& solver = *island.contactSolver;
    // Padding lanes read the spare slot after the island's bodies and write nothing. Within a colour
    // the two-point manifolds come first, each kind in constraint order.
    const int spare = island.bodyCount;
    const int first = colouring.colourStart[colour];
    const int last = colouring.colourStart[colour + 1];
    int slot = 0;
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = first; i < last; ++i) {
            const int k = colouring.order[static_cast<size_t>(i)];
            const ktContactConstraint& constraint = solver.constraints[static_cast<size_t>(k)];
            // The first pass keeps the two-point manifolds and the second the rest. The slot count
            // runs on between them, so one batch can hold both kinds: 5 two-point and 6 other
            // constraints give a batch of 5 + 3 and another of 3.
            if ((constraint.pointCount == 2) != (pass == 0)) {
                continue;
            }
            const int batchIndex = colourBatches[colour] + slot / batchWidth;
            const int lane = slot % batchWidth;
            ktContactBatch& batch = batches[static_cast<size_t>(batchIndex)];
            // Storage is reused, so the first lane clears the whole batch before anything is
            // packed. Lanes that are never filled then keep zero masses, zero masks and the spare
            // slot.
            if (lane == 0) {
                batch = ktContactBatch();
                std::fill(std::begin(batch.body1), std::end(batch.body1), spare);
                std::fill(std::begin(batch.body2), std::end(batch.body2), spare);
            }
            packLane(batch, lane, constraint, step);
            // Batch 3, lane 5 is stored as 29, and unpackImpulses recovers 29 / 8 = 3 and 29 % 8 =
            // 5. A constraint has one colour, so threads packing different colours write different
            // entries.
            lanes[k] = batchIndex * batchWidth + lane;
            ++slot;
        }
    }
}

// Relies on the batches and lanes of the latest pack for this same island. The impulses go back
// into the constraints first, because storeImpulses is called on the solver that owns them.
void ktFastSolver::unpackImpulses(ktIsland& island) {
    ktContactSolver& solver = *island.contactSolver;
    for (int k = 0; k < solver.constraintCount; ++k) {
        ktContactConstraint& c = solver.constraints[static_cast<size_t>(k)];
        const ktContactBatch& batch = batches[static_cast<size_t>(lanes[k] / batchWidth)];
        const int lane = lanes[k] % batchWidth;
        for (int j = 0; j < c.pointCount; ++j) {
            c.points[j].normalImpulse = batch.points[j].normalImpulse[lane];
            c.points[j].tangentImpulse = batch.points[j].tangentImpulse[lane];
        }
    }
    solver.storeImpulses();
}

void ktFastSolver::loadVelocities(const ktIsland& island) {
    ensureSize(velocities, static_cast<size_t>(island.bodyCount) + 1);
    for (int k = 0; k < island.bodyCount; ++k) {
        const ktBody* b = island.bodies[static_cast<size_t>(k)];
        velocities[k] = {b->linearVelocity.x, b->linearVelocity.y, b->angularVelocity, 0.0f};
    }
    // Padding lanes read this slot, and its index moves with the body count, so it may hold an old
    // body's velocity until reset.
    velocities[island.bodyCount] = ktSlotVelocity();
}

void ktFastSolver::storeVelocities(ktIsland& island) const {
    for (int k = 0; k < island.bodyCount; ++k) {
        ktBody* b = island.bodies[static_cast<size_t>(k)];
        if (!b->isStatic) {
            b->linearVelocity = ktVec2(velocities[k].vx, velocities[k].vy);
            b->angularVelocity = velocities[k].w;
        }
    }
}

void ktFastSolver::loadPositions(const ktIsland& island) {
    ensureSize(positions, static_cast<size_t>(island.bodyCount) + 1);
    for (int k = 0; k < island.bodyCount; ++k) {
        const ktBody* b = island.bodies[static_cast<size_t>(k)];
        ktSlotPosition& p = positions[k];
        p.cx = b->sweep.center.x;
        p.cy = b->sweep.center.y;
        p.angle = b->sweep.angle;
        // The rotation's first column already holds the cosine and sine, so no trigonometry is
        // needed here.
        p.c = b->transform.rotation.col1.x;
        p.s = b->transform.rotation.col1.y;
    }
    positions[island.bodyCount] = ktSlotPosition();
}

void ktFastSolver::storePositions(ktIsland& island) const {
    for (int k = 0; k < island.bodyCount; ++k) {
        ktBody* b = island.bodies[static_cast<size_t>(k)];
        const ktSlotPosition& p = positions[k];
        // Bodies no correction moved keep the transform the integration gave them.
        if (!b->isStatic && (p.cx != b->sweep.center.x || p.cy != b->sweep.center.y || p.angle != b->sweep.angle)) {
            b->sweep.center = ktVec2(p.cx, p.cy);
            b->sweep.angle = p.angle;
            b->updateTransform();
        }
    }
}

// The colours one after another; the batches of one colour on every thread at once.
template <class Pass>
void ktFastSolver::forEachColour(Pass& pass) {
    const int threads = pool->threadCount();
    for (int c = 0; c < colouring.colourCount(); ++c) {
        const int first = colourBatches[c];
        const int count = colourBatches[c + 1] - first;
        // parallelFor counts from zero, so the colour's first batch is added. The next colour may
        // touch the same bodies, so all chunks must be done before the loop moves on.
        auto run = [&](int begin, int end, int thread) { pass(first + begin, first + end, thread); };
        pool->parallelFor(count, grainFor(count, threads, smallestGrain), run);
    }
}

float ktFastSolver::positionPass(float baumgarte) {
    // Starting from zero keeps the result at zero or below, and drops the minima of the previous
    // pass.
    std::fill(threadMinSeparation.begin(), threadMinSeparation.end(), 0.0f);
    auto pass = [&](int first, int last, int thread) {
        const float found = kernels->solvePosition(batches.data(), first, last, positions.data(), baumgarte);
        // A thread may run several chunks over several colours, so it keeps a running minimum.
        // Each writes only its own element, which needs no lock.
        threadMinSeparation[thread] = std::min(threadMinSeparation[thread], found);
    };
    forEachColour(pass);
    // The smallest of the threads' minima is the same however the batches were shared.
    return *std::min_element(threadMinSeparation.begin(), threadMinSeparation.end());
}

void ktFastSolver::solve(ktIsland& island, const ktTimeStep& step) {
    // Without contacts there is nothing to colour, and the sequential passes give the same result.
    if (island.contactSolver->constraintCount == 0) {
        island.solveSequentially(step);
        return;
    }
    pack(island, step);
    loadVelocities(island);
    auto warmStart = [&](int first, int last, int) { kernels->warmStart(batches.data(), first, last, velocities.data()); };
    auto velocityPass = [&](int first, int last, int) {
        kernels->solveVelocity(batches.data(), first, last, velocities.data());
    };
    forEachColour(warmStart);

    const bool joints = island.jointCount > 0;
    if (joints) {
        // The bodies must hold the warm-started velocities before the joints are prepared, and
        // whatever preparation changes in them has to return to the slots before the contact
        // passes read them.
        storeVelocities(island);
        for (int k = 0; k < island.jointCount; ++k) {
            prepareJoint(*island.joints[static_cast<size_t>(k)], step);
        }
        loadVelocities(island);
    }
    for (int iteration = 0; iteration < step.velocityIterations; ++iteration) {
        if (joints) {
            storeVelocities(island);
            for (int k = 0; k < island.jointCount; ++k) {
                island.joints[static_cast<size_t>(k)]->solveVelocityPass(step);
            }
            loadVelocities(island);
        }
        forEachColour(velocityPass);
    }
    // Integration works on the bodies, so the final velocities have to reach them first.
    storeVelocities(island);
    unpackImpulses(island);

    island.integratePositions(step.dt);

    // Loaded only now, since integration has just moved the bodies.
    loadPositions(island);
    for (int iteration = 0; iteration < step.positionIterations; ++iteration) {
        // Contacts count as solved while the deepest separation found is no more than one and a
        // half slops of overlap.
        const bool contactsOkay = positionPass(contactBaumgarte) >= -1.5f * linearSlop;
        bool jointsOkay = true;
        if (joints) {
            storePositions(island);
            for (int k = 0; k < island.jointCount; ++k) {
                // Called before its result is combined, so every joint is solved in each
                // iteration; putting the call after the && would skip the joints that follow a
                // failing one.
                const bool jointOkay = island.joints[static_cast<size_t>(k)]->solvePositionPass(contactBaumgarte);
                jointsOkay = jointsOkay && jointOkay;
            }
            loadPositions(island);
        }
        if (contactsOkay && jointsOkay) {
            break;
        }
    }
    // Without joints this is the only place the corrections reach the bodies. With joints the
    // slots were just reloaded from them, so nothing differs and nothing is written.
    storePositions(island);
}
