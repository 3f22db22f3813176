#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "starjoust/platform/framePacer.h"

using starjoust::platform::FramePacer;
using namespace std::chrono_literals;

namespace {

using Clock = FramePacer::Clock;

// Plays frames whose presentation ends work[i] after they start, obeying the pacer's delays;
// returns when each frame started.
std::vector<Clock::duration> startTimes(FramePacer& pacer, const std::vector<Clock::duration>& work) {
    std::vector<Clock::duration> starts;
    Clock::time_point now{};
    for (const Clock::duration w : work) {
        starts.push_back(now.time_since_epoch());
        now += w;
        now += pacer.delayAt(now);
    }
    return starts;
}

}  // namespace

TEST(FramePacer, PeriodIsNeverShorterThanTheRateAllows) {
    for (const double hz : {60.0, 144.0, 7.0}) {
        const FramePacer pacer(hz);
        EXPECT_GE(std::chrono::duration<double>(pacer.period()).count(), 1.0 / hz);
        EXPECT_LT(pacer.period() - std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / hz)),
                  2ns);
    }
}

TEST(FramePacer, FastFramesStartExactlyOnePeriodApart) {
    FramePacer pacer(60.0);
    const std::vector<Clock::duration> work(600, 2ms);  // a machine that could draw 500 frames/s
    const std::vector<Clock::duration> starts = startTimes(pacer, work);
    for (size_t i = 1; i < starts.size(); ++i) {
        ASSERT_EQ(starts[i], starts[1] + static_cast<int>(i - 1) * pacer.period()) << i;
    }
    EXPECT_EQ(starts[1], 2ms);  // the first frame is never held
}

TEST(FramePacer, SwapsThatWaitForTheDisplayAreNeverHeldFurther) {
    struct Case {
        const char* display;
        double hz;
    };
    const Case cases[] = {{"60 Hz", 60.0}, {"59.94 Hz", 59.94}, {"50 Hz", 50.0}, {"30 Hz", 30.0}};
    for (const Case& c : cases) {
        FramePacer pacer(60.0);
        // Each swap returns at the display's refresh, with up to 1 ms of scheduling jitter.
        const auto refresh = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / c.hz));
        Clock::time_point now{};
        for (int i = 0; i < 3600; ++i) {
            const Clock::time_point vsync = Clock::time_point{} + (i + 1) * refresh;
            now = vsync + (i % 3 == 0 ? 1ms : 0ms);
            ASSERT_EQ(pacer.delayAt(now), Clock::duration::zero()) << c.display << " frame " << i;
        }
    }
}

TEST(FramePacer, FrameLateByLessThanAPeriodKeepsTheRhythm) {
    FramePacer pacer(60.0);
    const Clock::duration p = pacer.period();
    // One frame of 25 ms among 1 ms frames: the next starts at once, the ones after on the old grid.
    const std::vector<Clock::duration> starts = startTimes(pacer, {1ms, 1ms, 25ms, 1ms, 1ms, 1ms});
    const Clock::duration grid = starts[1];
    EXPECT_EQ(starts[2], grid + p);
    EXPECT_EQ(starts[3], grid + p + 25ms);  // late: no wait
    EXPECT_EQ(starts[4], grid + 3 * p);
    EXPECT_EQ(starts[5], grid + 4 * p);
}

TEST(FramePacer, LongStallRestartsTheRhythmInsteadOfBursting) {
    FramePacer pacer(60.0);
    const Clock::duration p = pacer.period();
    const std::vector<Clock::duration> starts = startTimes(pacer, {1ms, 1ms, 500ms, 1ms, 1ms, 1ms, 1ms});
    const Clock::duration resumed = starts[3];
    EXPECT_EQ(resumed, starts[2] + 500ms);
    // The frames after the stall keep a full period apart: no catching up on the 30 frames missed.
    for (size_t i = 4; i < starts.size(); ++i) {
        EXPECT_EQ(starts[i], resumed + static_cast<int>(i - 3) * p) << i;
    }
}
