/*
 * Formats a timer's last and mean step times and a scene's counts into one status line.
 */
#include "testbed/app/stepTimer.h"

namespace testbed {

std::string figureLine(const StepTimer& timer, const SceneFigures& f) {
    return printed("step %.2f ms (mean %.2f), bodies %d, contacts %d, pairs %d, proxies %d, sleeping %d", timer.last(),
                   timer.mean(), f.bodies, f.contacts, f.pairs, f.proxies, f.sleeping);
}

}  // namespace testbed
