/*
 * Runs two callables in alternating blocks and keeps the summed time of each along with one ratio
 * per pair of blocks. The totals give the overall ratio, while the stored ratios are sorted only
 * when the median is asked for.
 */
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

double AlternatingTimes::medianBlockRatio() const {
    std::vector<double> sorted = blockRatios;
    std::sort(sorted.begin(), sorted.end());
    const size_t n = sorted.size();
    // Needs at least one block. An even count averages the middle two: 0.8, 1.0, 1.2, 3.0 give
    // 1.1.
    return n % 2 == 1 ? sorted[n / 2] : 0.5 * (sorted[n / 2 - 1] + sorted[n / 2]);
}

AlternatingTimes timeAlternating(const std::function<void()>& first, const std::function<void()>& second, int steps,
                                 int blockSteps) {
    AlternatingTimes times;
    for (int done = 0; done < steps; done += blockSteps) {
        // The last block may be shorter: 25 steps in blocks of 10 run as 10, 10, 5.
        const int count = std::min(blockSteps, steps - done);
        const double firstBlock = timeBlock(first, count);
        const double secondBlock = timeBlock(second, count);
        times.firstSeconds += firstBlock;
        times.secondSeconds += secondBlock;
        times.blockRatios.push_back(firstBlock / secondBlock);
        times.steps += count;
    }
    return times;
}
