#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "kinetra/dynamics/solver/ktThreadPool.h"

namespace {

// Switching solver settings replaces the pool, often before its workers have even started; every
// worker must see the stop whenever it arrives, or the destructor waits for it forever (a hung test
// here is that fault).
TEST(ThreadPool, ReplacedAtOnceAndAfterWorkItAlwaysJoins) {
    long total = 0;
    for (int round = 0; round < 2000; ++round) {
        ktThreadPool pool(2 + round % 7);
        std::vector<int> hits(64, 0);
        auto task = [&](int begin, int end, int) {
            for (int i = begin; i < end; ++i) {
                ++hits[static_cast<size_t>(i)];
            }
        };
        for (int job = 0; job < round % 3; ++job) {
            pool.parallelFor(64, 4, task);
        }
        for (int h : hits) {
            ASSERT_EQ(h, round % 3);
            total += h;
        }
    }
    EXPECT_EQ(total, 64L * (667 + 2 * 666));
}

}  // namespace
