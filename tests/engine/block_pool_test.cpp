/*
 * Tests the block pool through allocate, free and its count of live blocks: that blocks do not
 * overlap, that they are aligned, and that freed ones are reused in last-in, first-out order. The
 * caller passes a block's size again when freeing it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "kinetra/common/ktBlockPool.h"

namespace {

TEST(BlockPool, BlocksOfEverySizeAreDistinctAlignedAndHoldTheirBytes) {
    ktBlockPool pool;
    const std::vector<std::size_t> sizes = {1, 16, 17, 200, 1000, ktBlockPool::maxBlockSize, 4096};
    struct Held {
        unsigned char* p;
        std::size_t size;
    };
    std::vector<Held> held;
    for (int round = 0; round < 200; ++round) {  // past one chunk of every class
        for (std::size_t size : sizes) {
            auto* p = static_cast<unsigned char*>(pool.allocate(size));
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % ktBlockPool::blockAlignment, 0u);
            // The fill is the block's index modulo 256. Checking waits until all 1400 blocks are
            // written, so an overlap shows up as a later block's byte in an earlier one.
            std::memset(p, static_cast<int>(held.size() & 0xff), size);
            held.push_back({p, size});
        }
    }
    for (std::size_t i = 0; i < held.size(); ++i) {
        const Held& h = held[i];
        EXPECT_TRUE(std::all_of(h.p, h.p + h.size, [&](unsigned char b) { return b == (i & 0xff); })) << i;
    }
    for (const Held& h : held) {
        pool.free(h.p, h.size);
    }
    EXPECT_EQ(pool.liveCount(), 0u);
}

TEST(BlockPool, AFreedBlockIsTheNextOneHandedOutForItsSize) {
    ktBlockPool pool;
    void* keep = pool.allocate(100);
    void* a = pool.allocate(100);
    void* b = pool.allocate(100);
    pool.free(a, 100);
    pool.free(b, 100);
    // b was freed last and so comes back first.
    EXPECT_EQ(pool.allocate(100), b);
    EXPECT_EQ(pool.allocate(100), a);
    EXPECT_EQ(pool.liveCount(), 3u);
    pool.free(a, 100);
    pool.free(b, 100);
    pool.free(keep, 100);
}

}  // namespace
