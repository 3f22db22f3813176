/*
 * Creates a scene from a seed, steps it and reports the result as text and an exit code. The
 * finite test runs after each step but outside the timed call, and it ends the run at the first
 * bad step, before the scene's own check is made.
 */
#include "testbed/app/headless.h"

#include <chrono>
#include <string>

#include "testbed/app/stepTimer.h"

namespace testbed {

int runHeadless(const SceneEntry& entry, uint32_t seed, int steps, std::ostream& out) {
    const std::unique_ptr<Scene> scene = entry.create(seed);
    StepTimer timer;
    for (int i = 0; i < steps; ++i) {
        timer.time([&] { scene->step(); });
        if (!isFinite(scene->world())) {
            out << entry.name << ": FAIL: not finite after step " << i + 1 << "\n";
            return 1;
        }
    }
    const SceneCheck check = scene->check();
    out << entry.name << ": " << describe(check) << "\n";
    out << "after " << steps << " steps (" << scene->simulatedTime() << " s simulated), seed " << seed << ": "
        << figureLine(timer, figuresOf(scene->world())) << "\n";
    return check.passed ? 0 : 1;
}

}  // namespace testbed
