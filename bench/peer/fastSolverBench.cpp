/*
 * Times the fast solver mode and prints the results as tables. Peer scenes run against Chipmunk2D
 * at two thread counts, and the pile runs against a second copy of itself to show the gain from
 * threads. Each run builds its worlds anew, so it starts from the layout's initial state and not
 * from where the last run ended. A separate entry point returns one figure for callers that print
 * their own table.
 */
#include "bench/peer/fastSolverBench.h"

#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "bench/peer/alternatingTimer.h"
#include "bench/peer/peerScenes.h"
#include "bench/scenes/sceneLayout.h"
#include "bench/scenes/sceneWorld.h"
#include "kinetra/ktWorld.h"

namespace {

constexpr int pileSteps = 300;

// The mode is set before the world is handed out, so no step runs in another mode.
std::unique_ptr<ktWorld> fastWorld(const SceneLayout& layout, int threads, int proxyCapacity, int pairCapacity) {
    auto world = buildWorld(layout, false, proxyCapacity, pairCapacity);
    world->setSolver(ktSolverMode::fast, threads);
    return world;
}

void comparePeerScenes(int runs, int only, int allThreads) {
    const std::vector<PeerScene> scenes = peerScenes();
    std::printf("fast solver against Chipmunk2D\n%-22s %7s %4s %14s %14s %8s %8s\n", "scene", "threads", "run",
                "kinetra us", "chipmunk us", "ratio", "median");
    for (size_t k = 0; k < scenes.size(); ++k) {
        if (only >= 0 && static_cast<size_t>(only) != k) {
            continue;
        }
        const PeerScene& scene = scenes[k];
        for (int threads : {1, allThreads}) {
            for (int run = 1; run <= runs; ++run) {
                auto world = fastWorld(scene.layout, threads, maxProxies, maxPairs);
                // Chipmunk is timed again for each row, so a ratio compares two measurements from
                // the same stretch of time.
                const AlternatingTimes t = compareWithChipmunk(*world, scene.layout, peerSceneSteps);
                std::printf("%-22s %7d %4d %14.1f %14.1f %8.3f %8.3f\n", scene.name, threads, run,
                            t.firstMicrosPerStep(), t.secondMicrosPerStep(), t.ratio(), t.medianBlockRatio());
            }
        }
    }
}

void compareThreadsOnPile(int runs, int allThreads) {
    const SceneLayout layout = pileLayout();
    // Sized from the layout's whole body list, not from pileBodies, so static bodies get proxies
    // too. The pair capacity is 16 per proxy: 10 000 bodies would give 160 000.
    const int proxies = static_cast<int>(layout.bodies.size());
    std::printf("fast solver, %d bodies: one thread against %d\n%4s %14s %14s %8s %8s\n", pileBodies, allThreads,
                "run", "1 thread us", "all us", "speed-up", "median");
    for (int run = 1; run <= runs; ++run) {
        auto single = fastWorld(layout, 1, proxies, 16 * proxies);
        auto all = fastWorld(layout, allThreads, proxies, 16 * proxies);
        // The single-threaded world goes first, which makes the ratio a speed-up: 8000 us against
        // 2000 us prints 4.00.
        const AlternatingTimes t =
            timeAlternating([&] { single->step(peerTimeStep, peerVelocityIterations, peerPositionIterations); },
                            [&] { all->step(peerTimeStep, peerVelocityIterations, peerPositionIterations); }, pileSteps,
                            peerBlockSteps);
        std::printf("%4d %14.1f %14.1f %8.2f %8.2f\n", run, t.firstMicrosPerStep(), t.secondMicrosPerStep(), t.ratio(),
                    t.medianBlockRatio());
    }
}

}  // namespace

double fastMicrosPerStep(const SceneLayout& layout, int threads, int steps) {
    // Alternating with Chipmunk2D, as every figure of the comparison is taken, so that both see the
    // same load of a shared machine.
    auto world = fastWorld(layout, threads, maxProxies, maxPairs);
    // Chipmunk's own time is dropped here; it runs only to keep the conditions alike.
    return compareWithChipmunk(*world, layout, steps).firstMicrosPerStep();
}

void compareFastSolver(int runs, int only, int threads) {
    const unsigned hardware = std::thread::hardware_concurrency();
    // hardware_concurrency may return 0 when the count is unknown; one thread is used then.
    const int allThreads = threads > 0 ? threads : hardware == 0 ? 1 : static_cast<int>(hardware);
    // With -1 both parts run, 0 to 2 select one peer scene, and 3 skips to the pile.
    if (only < 3) {
        comparePeerScenes(runs, only, allThreads);
    }
    if (only < 0 || only == 3) {
        compareThreadsOnPile(runs, allThreads);
    }
}
