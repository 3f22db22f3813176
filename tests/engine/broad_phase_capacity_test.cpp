/*
 * Tests the broad phase and the world with capacities far above the defaults, and at the point
 * where they run out. LivePairs mirrors the pair callbacks in a set, and that set is compared with
 * the pairs a separate sweep finds in the same integer boxes. Box i carries the address of tags[i]
 * as its user data, so both sides name a pair by the same two indices. Moves reach the set through
 * commit(), so the comparison has to come after it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

#include "kinetra/collision/nbody/ktBroadPhase.h"
#include "kinetra/collision/shapes/ktCircle.h"
#include "kinetra/dynamics/ktBody.h"
#include "kinetra/ktWorld.h"

namespace {

using PairSet = std::set<std::pair<int, int>>;

// Pairs reported live, by the slot indices their user data point at.
class LivePairs : public ktPairCallback {
public:
    explicit LivePairs(const int* tags) : tags(tags) {}
    void* pairAdded(void* a, void* b) override {
        EXPECT_TRUE(live.insert(key(a, b)).second) << "added twice";
        return nullptr;
    }
    // erase() returns how many entries it removed, so a pair that was not live fails here.
    void pairRemoved(void* a, void* b, void*) override { EXPECT_EQ(live.erase(key(a, b)), 1u) << "not live"; }

    PairSet live;

private:
    std::pair<int, int> key(void* a, void* b) const {
        // The distance from the start of tags is the box's index, so that vector must not be
        // reallocated while proxies exist.
        const int i = static_cast<int>(static_cast<int*>(a) - tags);
        const int j = static_cast<int>(static_cast<int*>(b) - tags);
        // The smaller index goes first, so (3, 7) and (7, 3) become the same key.
        return {std::min(i, j), std::max(i, j)};
    }
    const int* tags;
};

// Boxes with integer corners in a 1024 x 1024 world: 2^31 over the extent is a power of two, so the
// quantised end points keep the integer order, and boxes that touch overlap.
struct IntBox {
    int lower[2];
    int upper[2];
};

PairSet bruteForcePairs(const std::vector<IntBox>& boxes) {
    // A sweep along x over boxes sorted by their lower end; every candidate is checked on both axes.
    std::vector<int> order(boxes.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](int a, int b) { return boxes[a].lower[0] < boxes[b].lower[0]; });
    PairSet pairs;
    for (size_t i = 0; i < order.size(); ++i) {
        const IntBox& a = boxes[order[i]];
        // The boxes are sorted by lower x, so the first one that starts beyond a's upper end
        // finishes the search: those after it start further on still. The comparison includes
        // equality because touching boxes count as overlapping.
        for (size_t j = i + 1; j < order.size() && boxes[order[j]].lower[0] <= a.upper[0]; ++j) {
            const IntBox& b = boxes[order[j]];
            if (a.lower[1] <= b.upper[1] && b.lower[1] <= a.upper[1]) {
                pairs.emplace(std::min(order[i], order[j]), std::max(order[i], order[j]));
            }
        }
    }
    return pairs;
}

ktAABB toAABB(const IntBox& b) {
    return {{static_cast<float>(b.lower[0]), static_cast<float>(b.lower[1])},
            {static_cast<float>(b.upper[0]), static_cast<float>(b.upper[1])}};
}

// 128 * 128, which gives one box for each cell of the grid.
constexpr int proxyCapacity = 16384;
constexpr int pairCapacity = 131072;

class LargeBroadPhase : public ::testing::Test {
protected:
    // One box per cell of a 128 x 128 grid of 6-unit cells; sizes of 4 to 16 overlap a few neighbours.
    IntBox randomBox(int cell) {
        // Cell 129 is column 1 of row 1, with its base corner at (-394, -394). The furthest
        // possible corner is -400 + 762 + 3 + 16 = 381, well inside the world's 512.
        const int x = -400 + 6 * (cell % 128) + pick(0, 3);
        const int y = -400 + 6 * (cell / 128) + pick(0, 3);
        return {{x, y}, {x + pick(4, 16), y + pick(4, 16)}};
    }
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

    std::mt19937 rng{7};
    // One tag more than the capacity, for the proxy that is meant to be refused. The order of the
    // members matters: log takes the address of tags, and bp takes that of log.
    std::vector<int> tags = std::vector<int>(proxyCapacity + 1);
    LivePairs log{tags.data()};
    ktBroadPhase bp{{{-512.0f, -512.0f}, {512.0f, 512.0f}}, &log, proxyCapacity, pairCapacity};
    std::vector<IntBox> boxes;
    std::vector<int> ids;
};

TEST_F(LargeBroadPhase, LivePairsMatchBruteForceAtFullProxyCapacity) {
    for (int i = 0; i < proxyCapacity; ++i) {
        boxes.push_back(randomBox(i));
        ids.push_back(bp.createProxy(toAABB(boxes.back()), &tags[i]));
    }
    EXPECT_EQ(bp.proxyCount, proxyCapacity);
    PairSet expected = bruteForcePairs(boxes);
    ASSERT_GT(expected.size(), 65536u) << "the scene should need more than the default pair capacity";
    EXPECT_EQ(log.live, expected);
    EXPECT_THROW(bp.createProxy(toAABB(boxes[0]), &tags[proxyCapacity]), std::runtime_error);

    // Drifts, jumps across the world and shrinking, then one commit.
    for (int round = 0; round < 2; ++round) {
        // The stride varies from 1 to 3, so some boxes stay put and have to keep their pairs with
        // neighbours that move.
        for (int i = 0; i < proxyCapacity; i += 1 + pick(0, 2)) {
            IntBox& b = boxes[i];
            const int kind = pick(0, 9);
            if (kind == 0) {
                // About one move in ten takes a new box from a random cell, which can change both
                // place and size.
                b = randomBox(pick(0, proxyCapacity - 1));
            } else {
                const int dx = pick(-3, 3);
                const int dy = pick(-3, 3);
                b = {{b.lower[0] + dx, b.lower[1] + dy}, {b.upper[0] + dx, b.upper[1] + dy}};
            }
            bp.moveProxy(ids[i], toAABB(b));
        }
        bp.commit();
        expected = bruteForcePairs(boxes);
        ASSERT_EQ(log.live, expected) << "round " << round;
        EXPECT_EQ(bp.pairManager.pairCount, static_cast<int>(expected.size()));
    }

    const ktAABB everything{{-512.0f, -512.0f}, {512.0f, 512.0f}};
    const std::vector<void*> found = bp.query(everything, proxyCapacity);
    EXPECT_EQ(std::count(found.begin(), found.end(), nullptr), 0);
    bp.validate();
}

TEST_F(LargeBroadPhase, PairPoolFillsToItsCapacityAndRefusesThenWithoutChange) {
    // 512 coincident boxes make 130 816 pairs; the 513th would need 512 more than the 131 072.
    const IntBox shared{{0, 0}, {10, 10}};
    for (int i = 0; i < 512; ++i) {
        bp.createProxy(toAABB(shared), &tags[i]);
    }
    // 512 * 511 / 2 = 130816.
    ASSERT_EQ(bp.pairManager.pairCount, 130816);
    EXPECT_THROW(bp.createProxy(toAABB(shared), &tags[512]), std::runtime_error);
    EXPECT_EQ(bp.pairManager.pairCount, 130816);
    // The refusal comes part of the way into the work, so the proxy count, the pair count and the
    // reported pairs must all be back at their earlier values.
    EXPECT_EQ(bp.proxyCount, 512);
    EXPECT_EQ(static_cast<int>(log.live.size()), 130816);
    bp.validate();
}

TEST(BroadPhaseCapacityTest, CapacitiesOutOfRangeAreRefused) {
    const ktAABB world{{-1.0f, -1.0f}, {1.0f, 1.0f}};
    // Zero is refused for either capacity, and so is a negative number.
    for (auto [proxies, pairs] : {std::pair{0, 8}, std::pair{8, 0}, std::pair{-1, 8}}) {
        EXPECT_THROW(ktBroadPhase(world, nullptr, proxies, pairs), std::invalid_argument) << proxies << " " << pairs;
    }
}

TEST(WorldCapacityTest, ALargerWorldTakesMoreShapesThanTheDefaultOne) {
    const ktAABB box{{-200.0f, -200.0f}, {200.0f, 200.0f}};
    ktWorld small(box, ktVec2(0.0f, -10.0f), false);
    ktWorld large(box, ktVec2(0.0f, -10.0f), false, 4096, 32768);
    auto fill = [](ktWorld& world, int count) {
        for (int i = 0; i < count; ++i) {
            // The circles have radius 1 and stand 3 apart, 120 to a row, so they do not touch and
            // the number of shapes is what uses up the capacity.
            ktBody* body = world.createBody(ktBodyDef(ktVec2(-190.0f + 3.0f * (i % 120), -190.0f + 3.0f * (i / 120)), 0));
            body->createShape(ktCircleDef(1.0f, 1.0f));
            body->setMassFromShapes();
        }
    };
    fill(large, 2000);
    EXPECT_EQ(large.proxyCount(), 2000);
    large.step(1.0f / 60.0f, 10, 4);
    EXPECT_EQ(large.proxyCount(), 2000);
    fill(small, 1024);
    // The default world has taken 1024 shapes by now, and one more is refused.
    EXPECT_THROW(fill(small, 1), std::runtime_error);
}

}  // namespace
