#include "starjoust/platform/framePacer.h"

#include <thread>

namespace starjoust::platform {

FramePacer::FramePacer(double framesPerSecond)
    // Rounded up, so that the rate never exceeds the cap.
    : period_(std::chrono::ceil<Clock::duration>(std::chrono::duration<double>(1.0 / framesPerSecond))) {}

void FramePacer::wait() {
    const Clock::duration delay = delayAt(Clock::now());
    if (delay > Clock::duration::zero()) {
        std::this_thread::sleep_for(delay);
    }
}

FramePacer::Clock::duration FramePacer::delayAt(Clock::time_point now) {
    if (!started_ || now - deadline_ > period_) {
        // The first frame, or one that ended more than a period late: the next starts a period on.
        started_ = true;
        deadline_ = now + period_;
        return Clock::duration::zero();
    }
    // A frame that ends a little early is the swap's own timing jitter, not a display faster
    // than the cap: holding it would only risk missing the next refresh.
    const Clock::duration early = deadline_ - now;
    deadline_ += period_;
    return early > period_ / 8 ? early : Clock::duration::zero();
}

}  // namespace starjoust::platform
