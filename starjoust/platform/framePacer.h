#pragma once

#include <chrono>

namespace starjoust::platform {

// Caps the frame rate: after a frame is presented, waits for the next deadline unless the
// presentation itself already waited about that long (as a swap synchronised to a display of the
// same rate does; an eighth of a period early counts as on time). Deadlines advance by one period,
// so the cap holds on average without drift; after a stall longer than a period they restart from
// the present instead of letting the following frames run uncapped to catch up.
class FramePacer {
public:
    using Clock = std::chrono::steady_clock;

    explicit FramePacer(double framesPerSecond);

    // Blocks until the next frame may start.
    void wait();

    // How long a frame that ends at now has to wait, advancing the deadline; the whole pacing
    // decision, apart from the clock and the sleep.
    Clock::duration delayAt(Clock::time_point now);

    Clock::duration period() const { return period_; }

private:
    Clock::duration period_;
    Clock::time_point deadline_{};
    bool started_ = false;
};

}  // namespace starjoust::platform
