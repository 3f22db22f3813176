#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/peer/alternatingTimer.h"
#include "bench/peer/fastSolverBench.h"
#include "bench/peer/peerScenes.h"
#include "bench/scenes/sceneLayout.h"
#include "bench/scenes/sceneWorld.h"
#include "kinetra/common/ktConstants.h"
#include "kinetra/ktWorld.h"

// kinetra against Chipmunk2D on the same scenes: dt 1/60, gravity (0, -10), density 1, friction 0.6, no
// sleeping; kinetra with 10 velocity and 4 position iterations, Chipmunk with 10 iterations. Each scene
// is stepped from its start in both engines, alternating blocks of steps, and the ratio of the summed
// times is printed with the median ratio of adjacent blocks (--scene K runs only the K-th scene);
// --scaling FILE also times the mixed scene from 100 shapes to the proxy limit and writes the table.

namespace {

constexpr int scalingSteps = 300;

AlternatingTimes compare(const SceneLayout& layout, int steps) {
    auto world = buildWorld(layout, false);
    return compareWithChipmunk(*world, layout, steps);
}

// only: the index of the one scene to run, or -1 for all.
void compareScenes(int runs, int only) {
    const std::vector<PeerScene> scenes = peerScenes();
    std::printf("%-22s %4s %14s %14s %8s %8s\n", "scene", "run", "kinetra us", "chipmunk us", "ratio", "median");
    for (size_t k = 0; k < scenes.size(); ++k) {
        const PeerScene& scene = scenes[k];
        if (only >= 0 && static_cast<size_t>(only) != k) {
            continue;
        }
        for (int run = 1; run <= runs; ++run) {
            const AlternatingTimes t = compare(scene.layout, peerSceneSteps);
            std::printf("%-22s %4d %14.1f %14.1f %8.3f %8.3f\n", scene.name, run, t.firstMicrosPerStep(),
                        t.secondMicrosPerStep(), t.ratio(), t.medianBlockRatio());
        }
    }
}

bool writeScaling(const char* path) {
    FILE* out = std::fopen(path, "w");
    if (out == nullptr) {
        std::fprintf(stderr, "kinetra_peer_bench: cannot write %s\n", path);
        return false;
    }
    std::fprintf(out, "| shapes | kinetra us/step | chipmunk us/step | ratio | median block ratio "
                      "| fast 1 thread us/step | fast all threads us/step |\n"
                      "|---:|---:|---:|---:|---:|---:|---:|\n");
    std::vector<int> counts;
    for (int n = 100; n < maxProxies; n += 100) {
        counts.push_back(n);
    }
    counts.push_back(maxProxies);
    for (int n : counts) {
        const AlternatingTimes t = compare(mixedLayout(n, peerFriction), scalingSteps);
        const SceneLayout layout = mixedLayout(n, peerFriction);
        std::fprintf(out, "| %d | %.1f | %.1f | %.3f | %.3f | %.1f | %.1f |\n", n, t.firstMicrosPerStep(),
                     t.secondMicrosPerStep(), t.ratio(), t.medianBlockRatio(),
                     fastMicrosPerStep(layout, 1, scalingSteps), fastMicrosPerStep(layout, 0, scalingSteps));
        std::printf("scaling %5d shapes: ratio %.3f\n", n, t.ratio());
    }
    return std::fclose(out) == 0;
}

int usage() {
    std::fprintf(stderr, "usage: kinetra_peer_bench [--runs N] [--scene 0|1|2] [--scaling FILE] [--fast [--threads N] [--scene 3]]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 3;
    int only = -1;
    const char* scalingPath = nullptr;
    bool fast = false;
    int threads = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--scene") == 0 && i + 1 < argc) {
            only = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--fast") == 0) {
            fast = true;
        } else if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc) {
            threads = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--scaling") == 0 && i + 1 < argc) {
            scalingPath = argv[++i];
        } else {
            std::fprintf(stderr, "kinetra_peer_bench: unknown option %s\n", argv[i]);
            return usage();
        }
    }
    // With --fast, scene 3 is the 10 000-body pile.
    if (runs < 1 || only < -1 || only > (fast ? 3 : 2) || threads < 0) {
        return usage();
    }
    if (fast) {
        compareFastSolver(runs, only, threads);
        return 0;
    }
    compareScenes(runs, only);
    if (scalingPath != nullptr && !writeScaling(scalingPath)) {
        return 1;
    }
    return 0;
}
