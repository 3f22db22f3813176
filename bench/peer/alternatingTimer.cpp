#include "bench/peer/alternatingTimer.h"

#include <algorithm>
#include <chrono>

namespace {

double timeBlock(const std::function<void()>& step, int count) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        step();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

AlternatingTimes timeAlternating(const std::function<void()>& first, const std::function<void()>& second, int steps,
                                 int blockSteps) {
    AlternatingTimes times;
    for (int done = 0; done < steps; done += blockSteps) {
        const int count = std::min(blockSteps, steps - done);
        times.firstSeconds += timeBlock(first, count);
        times.secondSeconds += timeBlock(second, count);
        times.steps += count;
    }
    return times;
}
