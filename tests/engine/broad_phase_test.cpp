/*
 * Exercises the sweep-and-prune broad phase by reading its bounds and pools directly and by
 * recording its pair callbacks. The fixed tests each build a small scene, create, move or query
 * proxies, and compare end points, event order and refusals with hand-computed values. The random
 * test drives the engine next to an integer model and compares the two by brute force after
 * commits and queries. Moves update the sorted bounds at once but reach the callback log only at a
 * commit, whereas creation and destruction report before they return, so the place of a commit
 * decides when events may be checked.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <ostream>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "kinetra/collision/nbody/ktBroadPhase.h"

namespace {

// Does not check that lower lies below upper, which lets the refusal test build reversed and
// non-finite boxes with it.
ktAABB box(float lowerX, float lowerY, float upperX, float upperY) {
    return {{lowerX, lowerY}, {upperX, upperY}};
}

// The extents 800 and 500 are not powers of two, so the scale to the integer grid is inexact here
// and expected values include single-precision rounding.
const ktAABB gameWorld = box(-400.0f, -250.0f, 400.0f, 250.0f);

struct PairEvent {
    char kind;  // '+' added, '-' removed
    void* userData1;
    void* userData2;
    bool operator==(const PairEvent&) const = default;
};

// GoogleTest prints events through this operator when a comparison of event lists fails; without
// it the failure would show raw bytes.
std::ostream& operator<<(std::ostream& out, const PairEvent& e) {
    return out << e.kind << '(' << e.userData1 << ", " << e.userData2 << ')';
}

// Keeps the pairs reported live and checks that every removal hands back what its addition returned.
class PairLog : public ktPairCallback {
public:
    void* pairAdded(void* userData1, void* userData2) override {
        events.push_back({'+', userData1, userData2});
        // Each addition gets a fresh element whose address serves as the pair's token. The stored
        // value is irrelevant; a distinct address is what lets a removal be matched to its own
        // addition.
        tokens.emplace_back();
        void* token = &tokens.back();
        // The key keeps the order in which the two pointers arrived, so a removal has to name them
        // in the same order as the addition did. A second addition while the pair is live fails
        // the emplace and the expectation.
        EXPECT_TRUE(live.emplace(std::make_pair(userData1, userData2), token).second) << "added twice";
        return token;
    }
    void pairRemoved(void* userData1, void* userData2, void* pairUserData) override {
        events.push_back({'-', userData1, userData2});
        auto it = live.find({userData1, userData2});
        // Without this return the code below would dereference and erase the end iterator.
        if (it == live.end()) {
            ADD_FAILURE() << "removed a pair that is not live";
            return;
        }
        EXPECT_EQ(it->second, pairUserData);
        live.erase(it);
    }

    // Tests may clear this between phases; live is kept apart so that clearing the event list does
    // not lose track of which pairs are still open.
    std::vector<PairEvent> events;
    std::map<std::pair<void*, void*>, void*> live;

private:
    // A deque leaves existing elements in place when it grows at the end. In a vector,
    // reallocation would invalidate the token addresses already handed to the broad phase.
    std::deque<int> tokens;
};

// Goes through the proxy to its index in the sorted array and reads the integer there, so the
// result is right only while proxies and bounds agree on their indices. The id must belong to a
// live proxy.
int lowerValue(const ktBroadPhase& bp, int proxyId, int axis) {
    return bp.bounds[axis][bp.proxyPool[proxyId].lowerBounds[axis]].value;
}

int upperValue(const ktBroadPhase& bp, int proxyId, int axis) {
    return bp.bounds[axis][bp.proxyPool[proxyId].upperBounds[axis]].value;
}

// Sorted end points, proxies pointing at their own end points, and stabbing counts that equal the
// number of intervals open just after each end point.
::testing::AssertionResult boundsAreConsistent(const ktBroadPhase& bp) {
    for (int axis = 0; axis < 2; ++axis) {
        // Counts intervals entered but not yet left. For A covering 0 to 5 and B covering 2 to 7,
        // the four end points in order give 1, 2, 1, 0, and each must equal the stored stabbing
        // count.
        int open = 0;
        // Each proxy owns two end points per axis, so only the first 2 * proxyCount entries are in
        // use.
        for (int i = 0; i < 2 * bp.proxyCount; ++i) {
            const ktBound& bound = bp.bounds[axis][i];
            if (i > 0 && bp.bounds[axis][i - 1].value > bound.value) {
                return ::testing::AssertionFailure() << "axis " << axis << " unsorted at " << i;
            }
            // The range test has to come first, because the same expression then indexes the pool
            // with this id.
            if (bound.proxyId < 0 || bound.proxyId >= maxProxies || !bp.proxyPool[bound.proxyId].isValid()) {
                return ::testing::AssertionFailure() << "axis " << axis << " bound " << i << " has no live proxy";
            }
            const ktProxy& proxy = bp.proxyPool[bound.proxyId];
            if ((bound.isLower() ? proxy.lowerBounds[axis] : proxy.upperBounds[axis]) != i) {
                return ::testing::AssertionFailure() << "axis " << axis << " bound " << i << " not indexed";
            }
            open += bound.isLower() ? 1 : -1;
            if (bound.stabbingCount != open) {
                return ::testing::AssertionFailure() << "axis " << axis << " bound " << i << " stabbing count "
                                                     << bound.stabbingCount << ", expected " << open;
            }
        }
    }
    return ::testing::AssertionSuccess();
}

// The broad phase's lasting state: proxies, bounds and pair count, without the query scratch.
std::vector<int> snapshot(const ktBroadPhase& bp) {
    // Including the head of the free list means that a refused creation which had already taken an
    // id would show up as a difference.
    std::vector<int> state = {bp.proxyCount, bp.freeProxy, bp.pairManager.pairCount};
    for (int axis = 0; axis < 2; ++axis) {
        for (int i = 0; i < 2 * bp.proxyCount; ++i) {
            const ktBound& b = bp.bounds[axis][i];
            state.insert(state.end(), {b.value, b.proxyId, b.stabbingCount});
        }
    }
    // Walks the whole pool, free entries included, so a write to an unused slot is noticed as
    // well.
    for (const ktProxy& p : bp.proxyPool) {
        state.insert(state.end(), {p.lowerBounds[0], p.lowerBounds[1], p.upperBounds[0], p.upperBounds[1],
                                   p.isValid() ? 1 : 0});
    }
    return state;
}

// Accepts only std::runtime_error; another exception type leaves this helper and fails the test by
// itself. The failure recorded after the action is non-fatal, so a caller's loop carries on with
// its next case.
void expectThrows(const std::function<void()>& action, const std::string& message) {
    try {
        action();
        ADD_FAILURE() << "expected \"" << message << "\"";
    } catch (const std::runtime_error& error) {
        // One side is a C string and the other a std::string, so this compares the text, not
        // pointers.
        EXPECT_EQ(error.what(), message);
    }
}

// The log is declared before the broad phase because members are built in order and destroyed in
// reverse, so the callback exists for as long as the broad phase holds its address. The shapes
// serve only as distinct addresses for user data.
struct BroadPhaseTest : ::testing::Test {
    PairLog log;
    ktBroadPhase bp{gameWorld, &log};
    int shapes[8] = {};
};

TEST_F(BroadPhaseTest, QuantisesEndPointsOntoTheWorldGrid) {
    // Expected values scaled in single precision by 2^31 over the world's extent, computed apart.
    struct Case {
        ktAABB box;
        int lowerX, upperX, lowerY, upperY;
    };
    // Lower ends come out even and upper ends odd, so a point box still spans a step: the lower
    // world corner gives 0 and 1, the upper one 2147483646 and 2147483647. Rounding matters too:
    // in single precision -399.99 + 400 is 328 / 32768, about 0.0100098, which scales to 26869.76
    // and ends as 26868. Boxes beyond the world are clamped to its edge.
    const Case cases[] = {
        {box(-400.0f, -250.0f, 400.0f, 250.0f), 0, 2147483647, 0, 2147483647},
        {box(-400.0f, -250.0f, -400.0f, -250.0f), 0, 1, 0, 1},
        {box(400.0f, 250.0f, 400.0f, 250.0f), 2147483646, 2147483647, 2147483646, 2147483647},
        {box(0.0f, 0.0f, 0.1f, 0.0f), 1073741824, 1074010241, 1073741824, 1073741825},
        {box(-399.99f, -0.1f, 123.456f, 249.99f), 26868, 1405141505, 1073312384, 2147440769},
        {box(-500.0f, -300.0f, 500.0f, 300.0f), 0, 2147483647, 0, 2147483647},
        {box(500.0f, -300.0f, 600.0f, -260.0f), 2147483646, 2147483647, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.box.lower.x << ", " << c.box.lower.y << " - " << c.box.upper.x
                                          << ", " << c.box.upper.y);
        // The first pass quantises through creation, the second through a move from a unit box, so
        // both paths must produce the same integers.
        for (int pass = 0; pass < 2; ++pass) {
            const int id = bp.createProxy(pass == 0 ? c.box : box(0.0f, 0.0f, 1.0f, 1.0f), &shapes[0]);
            if (pass == 1) {
                bp.moveProxy(id, c.box);
            }
            EXPECT_EQ(lowerValue(bp, id, 0), c.lowerX);
            EXPECT_EQ(upperValue(bp, id, 0), c.upperX);
            EXPECT_EQ(lowerValue(bp, id, 1), c.lowerY);
            EXPECT_EQ(upperValue(bp, id, 1), c.upperY);
            // Leaves the broad phase empty, so no other proxy is present in the next pass.
            bp.destroyProxy(id);
        }
    }
}

TEST(BroadPhaseTouchTest, BoxesSharingAnEdgeOrCornerOverlap) {
    struct Case {
        const char* name;
        ktAABB other;
        bool overlaps;
    };
    // Touching counts as overlap because of the even and odd ends: at x = 10 the first box's upper
    // value is one above the other's lower value, so the intervals still cross.
    const Case cases[] = {
        {"shared x edge", box(10.0f, 2.0f, 20.0f, 8.0f), true},
        {"shared y edge", box(2.0f, 10.0f, 8.0f, 20.0f), true},
        {"shared corner", box(10.0f, 10.0f, 20.0f, 20.0f), true},
        {"point on an edge", box(10.0f, 5.0f, 10.0f, 5.0f), true},
        {"gap along x", box(10.5f, 0.0f, 20.0f, 10.0f), false},
        {"gap along y", box(0.0f, -5.0f, 10.0f, -0.5f), false},
    };
    const ktAABB first = box(0.0f, 0.0f, 10.0f, 10.0f);
    const ktAABB far = box(-300.0f, -200.0f, -290.0f, -190.0f);
    for (const Case& c : cases) {
        for (bool byMove : {false, true}) {
            SCOPED_TRACE(::testing::Message() << c.name << (byMove ? ", moved there" : ", created there"));
            PairLog log;
            ktBroadPhase bp(gameWorld, &log);
            int a = 0;
            int b = 0;
            bp.createProxy(first, &a);
            // The far box overlaps nothing, so in the moved variant a live pair can only stem from
            // the move and the commit after it.
            const int id = bp.createProxy(byMove ? far : c.other, &b);
            if (byMove) {
                bp.moveProxy(id, c.other);
                bp.commit();
            }
            EXPECT_EQ(log.live.size(), c.overlaps ? 1u : 0u);
            // The query follows the same touching rule as pair creation, so both must give the
            // same answer for a case.
            const std::vector<void*> found = bp.query(first, 4);
            EXPECT_EQ(std::count(found.begin(), found.end(), &b), c.overlaps ? 1 : 0);
        }
    }
}

TEST_F(BroadPhaseTest, CreationAndDestructionReportInQueryOrderAtOnce) {
    // Four disjoint boxes inside the new one on x; on y, C and E start inside it, A and B below it.
    void* a = &shapes[0];
    void* b = &shapes[1];
    void* c = &shapes[2];
    void* d = &shapes[3];
    void* e = &shapes[4];
    bp.createProxy(box(10.0f, -20.0f, 12.0f, 50.0f), a);
    bp.createProxy(box(20.0f, -10.0f, 22.0f, 60.0f), b);
    // C is created before E but starts higher on y, 30 against 10. Creation order and sorted order
    // therefore differ, and the expected events can only come from the order along y.
    bp.createProxy(box(30.0f, 30.0f, 32.0f, 40.0f), c);
    bp.createProxy(box(40.0f, 10.0f, 42.0f, 20.0f), e);
    ASSERT_TRUE(log.events.empty());

    // Sorted by lower y the boxes are A at -20, B at -10, this one at 0, E at 10 and C at 30. That
    // gives E and C going up, then B and A going back down. No commit follows, since creation
    // reports immediately. The new box has the highest id and so stands second in each pair.
    const int id = bp.createProxy(box(0.0f, 0.0f, 100.0f, 100.0f), d);
    // Those starting inside come in ascending order, then the others walking back from the box.
    const std::vector<PairEvent> added = {{'+', e, d}, {'+', c, d}, {'+', b, d}, {'+', a, d}};
    EXPECT_EQ(log.events, added);

    log.events.clear();
    bp.destroyProxy(id);
    const std::vector<PairEvent> removed = {{'-', e, d}, {'-', c, d}, {'-', b, d}, {'-', a, d}};
    EXPECT_EQ(log.events, removed);
    EXPECT_TRUE(log.live.empty());
    EXPECT_EQ(bp.pairManager.pairCount, 0);
}

TEST_F(BroadPhaseTest, MoveFindsGrowthBeforeShrinkingAndLowerEndFirst) {
    void* p = &shapes[0];
    void* right = &shapes[1];
    void* left = &shapes[2];
    const int id = bp.createProxy(box(0.0f, 0.0f, 10.0f, 10.0f), p);
    bp.createProxy(box(15.0f, 0.0f, 30.0f, 10.0f), right);
    bp.createProxy(box(-20.0f, 0.0f, -5.0f, 10.0f), left);

    // The lower end travels from 0 to -10 and passes the left box's upper end at -5; the upper end
    // travels from 10 to 20 and passes the right box's lower end at 15. The lower end is handled
    // first, so left is reported before right.
    bp.moveProxy(id, box(-10.0f, 0.0f, 20.0f, 10.0f));
    bp.commit();
    EXPECT_EQ(log.events, (std::vector<PairEvent>{{'+', p, left}, {'+', p, right}}));

    log.events.clear();
    // Shrinking undoes both overlaps in the same order, left and then right, although the lower
    // end now travels upwards.
    bp.moveProxy(id, box(0.0f, 0.0f, 10.0f, 10.0f));
    bp.commit();
    EXPECT_EQ(log.events, (std::vector<PairEvent>{{'-', p, left}, {'-', p, right}}));
}

TEST_F(BroadPhaseTest, MovedEndPointsSettleAfterEqualOnes) {
    // Whichever way its ends travel, a box moved onto another's x extent sorts after it there.
    for (const ktAABB start : {box(20.0f, 0.0f, 30.0f, 10.0f), box(-20.0f, 0.0f, -10.0f, 10.0f)}) {
        SCOPED_TRACE(start.lower.x);
        PairLog events;
        ktBroadPhase broadPhase(gameWorld, &events);
        const int a = broadPhase.createProxy(box(0.0f, 0.0f, 10.0f, 10.0f), &shapes[0]);
        const int b = broadPhase.createProxy(start, &shapes[1]);
        broadPhase.moveProxy(b, box(0.0f, 0.0f, 10.0f, 10.0f));

        std::vector<int> owners;
        for (int i = 0; i < 4; ++i) {
            owners.push_back(broadPhase.bounds[0][i].proxyId);
        }
        // The lower ends tie and so do the upper ends, and in both ties the moved box b stands
        // after a.
        EXPECT_EQ(owners, (std::vector<int>{a, b, a, b}));
        EXPECT_TRUE(boundsAreConsistent(broadPhase));
    }
}

TEST_F(BroadPhaseTest, MovingApartAndBackBeforeCommitReportsNothing) {
    const ktAABB home = box(0.0f, 0.0f, 10.0f, 10.0f);
    const ktAABB away = box(100.0f, 100.0f, 110.0f, 110.0f);
    bp.createProxy(home, &shapes[0]);
    const int id = bp.createProxy(box(5.0f, 5.0f, 15.0f, 15.0f), &shapes[1]);
    ASSERT_EQ(log.events.size(), 1u);

    bp.moveProxy(id, away);
    // The first move ends the overlap and the second restores it before a commit, so the pair's
    // state at the commit equals the reported one. The only event remains the addition made at
    // creation.
    bp.moveProxy(id, home);
    bp.commit();
    EXPECT_EQ(log.events.size(), 1u);
    EXPECT_EQ(bp.pairManager.pairCount, 1);

    bp.moveProxy(id, away);
    bp.commit();
    EXPECT_EQ(log.events.size(), 2u);
    EXPECT_EQ(bp.pairManager.pairCount, 0);

    // Together and apart again: the record made on the way is freed without a callback.
    bp.moveProxy(id, home);
    bp.moveProxy(id, away);
    bp.commit();
    EXPECT_EQ(log.events.size(), 2u);
    EXPECT_EQ(bp.pairManager.pairCount, 0);
}

TEST_F(BroadPhaseTest, QueryReturnsAtMostMaxCountEntries) {
    for (int i = 0; i < 5; ++i) {
        // The boxes span x from 0 to 45 inside the region, while the sixth box lies at y = 100 and
        // must not appear in a result.
        bp.createProxy(box(10.0f * i, 0.0f, 10.0f * i + 5.0f, 5.0f), &shapes[i]);
    }
    bp.createProxy(box(0.0f, 100.0f, 5.0f, 105.0f), &shapes[5]);
    const ktAABB region = box(-1.0f, -1.0f, 50.0f, 6.0f);
    const std::set<void*> inside = {&shapes[0], &shapes[1], &shapes[2], &shapes[3], &shapes[4]};

    struct Case {
        int maxCount;
        size_t size;
        int found;
    };
    // A found query returns a vector of exactly maxCount entries, padded with null: room for 8
    // gives the 5 boxes and 3 nulls. With room for 2, any two distinct boxes inside are accepted,
    // as the order is not checked.
    for (const Case& c : {Case{2, 2, 2}, Case{5, 5, 5}, Case{8, 8, 5}, Case{0, 0, 0}}) {
        SCOPED_TRACE(c.maxCount);
        const std::vector<void*> result = bp.query(region, c.maxCount);
        ASSERT_EQ(result.size(), c.size);
        const std::set<void*> distinct(result.begin(), result.begin() + c.found);
        EXPECT_EQ(distinct.size(), static_cast<size_t>(c.found));
        EXPECT_TRUE(std::includes(inside.begin(), inside.end(), distinct.begin(), distinct.end()));
        EXPECT_TRUE(std::all_of(result.begin() + c.found, result.end(), [](void* p) { return p == nullptr; }));
    }
    // When nothing is found the result is empty instead of 8 nulls, so callers cannot rely on its
    // size being maxCount.
    EXPECT_TRUE(bp.query(box(200.0f, 200.0f, 210.0f, 210.0f), 8).empty());
}

TEST_F(BroadPhaseTest, QueriesStayExactAcrossTheTimeStampWrap) {
    bp.createProxy(box(0.0f, 0.0f, 10.0f, 10.0f), &shapes[0]);
    bp.createProxy(box(0.0f, 50.0f, 10.0f, 60.0f), &shapes[1]);  // overlaps the query on x only
    const ktAABB region = box(-5.0f, -5.0f, 5.0f, 5.0f);

    bp.timeStamp = std::numeric_limits<int>::max() - 1;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(bp.query(region, 4), (std::vector<void*>{&shapes[0], nullptr, nullptr, nullptr}));
        // The counter starts one below the largest int, so the second query is the one that
        // reaches the limit. Afterwards it must restart at 1 with all proxy stamps at 0, which
        // keeps old stamps from equalling or exceeding new ones in the third query.
        if (round == 1) {
            EXPECT_EQ(bp.timeStamp, 1);
            EXPECT_TRUE(std::all_of(bp.proxyPool.begin(), bp.proxyPool.end(),
                                    [](const ktProxy& p) { return p.timeStamp == 0; }));
        }
    }
}

TEST_F(BroadPhaseTest, InRangeNeedsAnOverlapWithTheWorldInterior) {
    struct Case {
        const char* name;
        ktAABB box;
        bool inRange;
    };
    // Unlike proxy overlap, merely touching the world's edge does not count here: a box starting
    // at x = 400 is out of range, one spanning 390 to 410 is in.
    const Case cases[] = {
        {"inside", box(0.0f, 0.0f, 1.0f, 1.0f), true},
        {"across the right edge", box(390.0f, 0.0f, 410.0f, 1.0f), true},
        {"around the world", box(-500.0f, -300.0f, 500.0f, 300.0f), true},
        {"touching the right edge", box(400.0f, 0.0f, 410.0f, 1.0f), false},
        {"touching the left edge", box(-410.0f, 0.0f, -400.0f, 1.0f), false},
        {"touching the top edge", box(0.0f, 250.0f, 1.0f, 260.0f), false},
        {"outside", box(500.0f, 500.0f, 510.0f, 510.0f), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bp.inRange(c.box), c.inRange) << c.name;
    }
}

TEST_F(BroadPhaseTest, MalformedBoxesAreRefusedBeforeAnyChange) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Covers reversed ends on each axis, a NaN in each coordinate, and infinities. The last box
    // has its ends in the right order and is still refused, so finiteness is a rule of its own.
    const ktAABB malformed[] = {
        box(5.0f, 0.0f, 4.0f, 1.0f), box(0.0f, 5.0f, 1.0f, 4.0f), box(nan, 0.0f, 1.0f, 1.0f),
        box(0.0f, nan, 1.0f, 1.0f),  box(0.0f, 0.0f, nan, 1.0f),  box(0.0f, 0.0f, 1.0f, nan),
        box(0.0f, 0.0f, inf, 1.0f),  box(0.0f, -inf, 1.0f, 1.0f), box(-inf, 0.0f, inf, 1.0f),
    };
    bp.createProxy(box(0.0f, 0.0f, 2.0f, 2.0f), &shapes[0]);
    const int id = bp.createProxy(box(1.0f, 1.0f, 3.0f, 3.0f), &shapes[1]);
    const std::vector<int> before = snapshot(bp);

    for (const ktAABB& bad : malformed) {
        SCOPED_TRACE(::testing::Message() << bad.lower.x << ", " << bad.lower.y << " - " << bad.upper.x << ", "
                                          << bad.upper.y);
        // The move is tried on a live proxy that already has a pair, so bounds or pairs touched
        // before the refusal would change the snapshot.
        expectThrows([&] { bp.moveProxy(id, bad); }, "Invalid AABB");
        expectThrows([&] { bp.createProxy(bad, &shapes[2]); }, "Invalid AABB");
        bp.moveProxy(nullProxy, bad);  // the id is checked first
        EXPECT_EQ(snapshot(bp), before);
    }
    bp.moveProxy(id, box(7.0f, 7.0f, 7.0f, 7.0f));  // an empty box is well formed
    EXPECT_TRUE(boundsAreConsistent(bp));
}

TEST_F(BroadPhaseTest, IdsWithoutAProxyAreIgnored) {
    bp.createProxy(box(0.0f, 0.0f, 2.0f, 2.0f), &shapes[0]);
    const int freed = bp.createProxy(box(1.0f, 1.0f, 3.0f, 3.0f), &shapes[1]);
    bp.destroyProxy(freed);
    const std::vector<int> before = snapshot(bp);
    const size_t events = log.events.size();

    // The freed id lies within the pool but has no live proxy, so a range check alone would not
    // reject it. The box passed to the move is well formed, which leaves the id as the only reason
    // to ignore the call.
    for (int id : {nullProxy, maxProxies, -1, freed}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(bp.getProxy(id), nullptr);
        bp.moveProxy(id, box(0.5f, 0.5f, 1.5f, 1.5f));
        bp.commit();
        EXPECT_EQ(snapshot(bp), before);
        EXPECT_EQ(log.events.size(), events);
    }
    EXPECT_EQ(bp.getProxy(0), &bp.proxyPool[0]);
}

TEST_F(BroadPhaseTest, FreedIdsAreReusedLastInFirstOut) {
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(bp.createProxy(box(10.0f * i, 0.0f, 10.0f * i + 1.0f, 1.0f), &shapes[i]), i);
    }
    bp.destroyProxy(1);
    // Id 3 is freed last and so comes back first, then 1. With the freed ids used up, the next
    // creation takes 4, the first id not used so far.
    bp.destroyProxy(3);
    EXPECT_EQ(bp.createProxy(box(0.0f, 0.0f, 1.0f, 1.0f), &shapes[4]), 3);
    EXPECT_EQ(bp.createProxy(box(0.0f, 0.0f, 1.0f, 1.0f), &shapes[5]), 1);
    EXPECT_EQ(bp.createProxy(box(0.0f, 0.0f, 1.0f, 1.0f), &shapes[6]), 4);
    EXPECT_TRUE(boundsAreConsistent(bp));
}

TEST_F(BroadPhaseTest, ProxyPoolRefusesThe1025thProxy) {
    // Disjoint cells of a 32 x 32 grid.
    for (int i = 0; i < maxProxies; ++i) {
        // Cells start 25 apart on x and 15 apart on y while boxes are 1 wide, so no two touch.
        // That matters because the user data is null and the log must stay empty.
        const float x = -400.0f + 25.0f * (i % 32);
        const float y = -250.0f + 15.0f * (i / 32);
        ASSERT_EQ(bp.createProxy(box(x, y, x + 1.0f, y + 1.0f), nullptr), i);
    }
    const std::vector<int> before = snapshot(bp);
    expectThrows([&] { bp.createProxy(box(0.0f, 0.0f, 1.0f, 1.0f), nullptr); }, "Too many proxies");
    EXPECT_EQ(snapshot(bp), before);

    // The box at the origin forms no pair either: column 16 starts at x = 0, but its rows 16 and
    // 17 start at y = -10 and y = 5, leaving 0 to 1 free.
    bp.destroyProxy(517);
    EXPECT_EQ(bp.createProxy(box(0.0f, 0.0f, 1.0f, 1.0f), nullptr), 517);
    EXPECT_TRUE(boundsAreConsistent(bp));
    EXPECT_TRUE(log.events.empty());
}

TEST_F(BroadPhaseTest, FullPairPoolRefusesAProxyBeforeAnyChange) {
    // 128 coincident boxes make 128 * 127 / 2 = 8128 pairs; a 129th would need 128 more.
    const ktAABB shared = box(0.0f, 0.0f, 10.0f, 10.0f);
    std::vector<int> users(130);
    for (int i = 0; i < 128; ++i) {
        bp.createProxy(shared, &users[i]);
    }
    ASSERT_EQ(bp.pairManager.pairCount, 8128);
    const std::vector<int> before = snapshot(bp);

    // Refusal has to come before the first pair is made; otherwise the callback would already have
    // reported additions for a proxy that does not exist.
    expectThrows([&] { bp.createProxy(shared, &users[128]); }, "Too many pairs");
    EXPECT_EQ(snapshot(bp), before);
    EXPECT_EQ(log.live.size(), 8128u);
    // Exactly 128 entries are found, so the refused box has not been left in the bounds.
    const std::vector<void*> found = bp.query(shared, maxProxies);
    EXPECT_EQ(std::count(found.begin(), found.end(), nullptr), maxProxies - 128);

    // A box without overlaps needs no pair record and is still accepted. It gets id 128, the one
    // the refused creation would have taken.
    EXPECT_EQ(bp.createProxy(box(100.0f, 100.0f, 110.0f, 110.0f), &users[129]), 128);
    EXPECT_TRUE(boundsAreConsistent(bp));
}

// Random scenes in quarter units on a 128 x 64 world. Both extents are powers of two, so the
// engine's single-precision scaling is exact there and the expected end points follow in integers.
class RandomScene {
public:
    explicit RandomScene(uint32_t seed) : rng(seed) {}

    void run(int steps) {
        // HasFailure looks at the whole running test, so after a failure the remaining steps stop,
        // and scenes for later seeds run no steps either. The trace then names the first bad step.
        for (int step = 0; step < steps && !::testing::Test::HasFailure(); ++step) {
            SCOPED_TRACE(step);
            // Of 100 rolls, 14 create, 10 destroy, 52 move, 12 commit and 12 query. Creations
            // outnumber removals, so scenes tend to fill up, and several moves usually pile up
            // between commits.
            const int roll = pick(0, 99);
            if (roll < 14) {
                create();
            } else if (roll < 24) {
                destroy();
            } else if (roll < 76) {
                move();
            } else if (roll < 88) {
                commit();
            } else {
                query();
            }
            checkBounds();
        }
    }

private:
    struct GridBox {
        int lower[2];
        int upper[2];
    };
    struct Quantised {
        int lower[2];
        int upper[2];
    };
    struct Slot {
        bool live = false;
        int proxyId = nullProxy;
        GridBox box{};
        Quantised values{};
    };
    using PairSet = std::set<std::pair<int, int>>;

    // 40 boxes make at most 40 * 39 / 2 = 780 pairs, well under the 8128 the pair pool is shown to
    // hold, so the limits do not interfere.
    static constexpr int slotCount = 40;
    static constexpr int halfExtent[2] = {256, 128};  // the world's half width and height in quarters
    // The world is 512 quarters wide and 256 high; 2^31 / 512 = 2^22 and 2^31 / 256 = 2^23.
    // Changing the world's size means changing these shifts and the half extents together.
    static constexpr int quarterShift[2] = {22, 23};  // 2^31 over the world's extent, per quarter

    // Clamped into the world, scaled, limited to the largest int; lower ends even, upper ends odd.
    static int quantise(int quarters, int axis, bool upper) {
        // 64 bits are needed because the right edge, 512 << 22, is 2^31 and overflows an int; it
        // is then cut to 2147483647, or 2147483646 for a lower end. At the centre, 256 << 22 gives
        // 1073741824 for a lower end and 1073741825 for an upper one.
        const int64_t clamped = std::clamp(quarters, -halfExtent[axis], halfExtent[axis]) + halfExtent[axis];
        const int64_t scaled = std::min<int64_t>(clamped << quarterShift[axis], std::numeric_limits<int>::max());
        return static_cast<int>(upper ? scaled | 1 : scaled & ~int64_t{1});
    }

    static Quantised quantise(const GridBox& b) {
        Quantised q;
        for (int axis = 0; axis < 2; ++axis) {
            q.lower[axis] = quantise(b.lower[axis], axis, false);
            q.upper[axis] = quantise(b.upper[axis], axis, true);
        }
        return q;
    }

    // Compares quantised values rather than the boxes, so touching edges and boxes clamped to the
    // same world edge count as overlapping, just as in the engine.
    static bool overlaps(const Quantised& a, const Quantised& b) {
        for (int axis = 0; axis < 2; ++axis) {
            if (a.lower[axis] > b.upper[axis] || b.lower[axis] > a.upper[axis]) {
                return false;
            }
        }
        return true;
    }

    void place(Slot& s, const GridBox& b) {
        s.box = b;
        s.values = quantise(b);
    }

    static ktAABB toAABB(const GridBox& b) {
        // Dividing small integers by 4 is exact in single precision, so no rounding separates the
        // model from the engine.
        return box(b.lower[0] / 4.0f, b.lower[1] / 4.0f, b.upper[0] / 4.0f, b.upper[1] / 4.0f);
    }

    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

    GridBox randomBox() {
        const bool large = pick(0, 9) == 0;
        // Centres reach 300 and 160 quarters, beyond the half extents 256 and 128, so some boxes
        // hang over the edge or lie outside. Half sizes may be 0, which yields lines and points.
        const int cx = pick(-300, 300);
        const int cy = pick(-160, 160);
        const int hx = pick(0, large ? 160 : 24);
        const int hy = pick(0, large ? 80 : 24);
        return {{cx - hx, cy - hy}, {cx + hx, cy + hy}};
    }

    Slot* randomSlot(bool live) {
        std::vector<Slot*> candidates;
        for (Slot& s : slots) {
            if (s.live == live) {
                candidates.push_back(&s);
            }
        }
        return candidates.empty() ? nullptr : candidates[pick(0, static_cast<int>(candidates.size()) - 1)];
    }

    // User data points into tags, so the distance from its start is the slot index. Only pointers
    // handed out by create are valid here.
    int slotOf(void* userData) const { return static_cast<int>(static_cast<int*>(userData) - tags); }

    PairSet overlappingPairs() const {
        PairSet result;
        for (int i = 0; i < slotCount; ++i) {
            for (int j = i + 1; j < slotCount; ++j) {
                if (slots[i].live && slots[j].live && overlaps(slots[i].values, slots[j].values)) {
                    result.emplace(i, j);
                }
            }
        }
        return result;
    }

    void create() {
        Slot* s = randomSlot(false);
        if (s == nullptr) {
            return;
        }
        place(*s, randomBox());
        s->proxyId = broadPhase.createProxy(toAABB(s->box), &tags[s - slots]);
        s->live = true;
        // There may be moves not yet committed at this point. The check after a creation requires
        // those to have been settled as well, and destroy demands the same.
        expectCommitted();
    }

    void destroy() {
        Slot* s = randomSlot(true);
        if (s == nullptr) {
            return;
        }
        broadPhase.destroyProxy(s->proxyId);
        s->live = false;
        expectCommitted();
    }

    void move() {
        Slot* s = randomSlot(true);
        if (s == nullptr) {
            return;
        }
        GridBox b = s->box;
        switch (pick(0, 3)) {
            case 0:  // each end point on its own
                for (int axis = 0; axis < 2; ++axis) {
                    b.lower[axis] += pick(-6, 6);
                    b.upper[axis] += pick(-6, 6);
                    // Ends moved independently may cross; swapping them keeps the box well formed,
                    // since a reversed one would be refused with an exception.
                    if (b.lower[axis] > b.upper[axis]) {
                        std::swap(b.lower[axis], b.upper[axis]);
                    }
                }
                break;
            case 1:  // a jump
                b = randomBox();
                break;
            case 2:  // sharing an edge with another box
                // The pick may return the moving slot itself; its box then stays as it is and the
                // move below becomes one without a change. It cannot be null, because s is live.
                if (const Slot* other = randomSlot(true); other != s) {
                    const int width = b.upper[0] - b.lower[0];
                    // Puts the left edge exactly on the other's right edge with the same y extent,
                    // so the two overlap by touching alone.
                    b.lower[0] = other->box.upper[0];
                    b.upper[0] = b.lower[0] + width;
                    b.lower[1] = other->box.lower[1];
                    b.upper[1] = other->box.upper[1];
                }
                break;
            default: {  // a drift
                const int dx = pick(-12, 12);
                const int dy = pick(-12, 12);
                b = {{b.lower[0] + dx, b.lower[1] + dy}, {b.upper[0] + dx, b.upper[1] + dy}};
            }
        }
        // The model takes the new values at once, as the engine's bounds do, but pairs are not
        // compared until the next commit, creation or destruction.
        place(*s, b);
        broadPhase.moveProxy(s->proxyId, toAABB(b));
    }

    void commit() {
        broadPhase.commit();
        expectCommitted();
    }

    // The live pairs equal the brute-force overlaps, and every callback since the last commit was a
    // change between the two sets.
    void expectCommitted() {
        const PairSet now = overlappingPairs();
        PairSet reported;
        for (const auto& [key, token] : log.live) {
            const int a = slotOf(key.first);
            const int b = slotOf(key.second);
            // Pairs list the lower proxy id first. Slot numbers do not follow proxy ids, so the
            // pair is reordered below before it is compared with the model.
            EXPECT_LT(slots[a].proxyId, slots[b].proxyId) << "user data out of proxy order";
            reported.emplace(std::min(a, b), std::max(a, b));
        }
        EXPECT_EQ(reported, now);

        PairSet changed;
        std::set_symmetric_difference(committed.begin(), committed.end(), now.begin(), now.end(),
                                      std::inserter(changed, changed.end()));
        // Equal counts rule out superfluous callbacks: a pair that parted and met again since the
        // last check is absent from the difference and must have caused no event.
        EXPECT_EQ(log.events.size() - eventsAtCommit, changed.size());
        EXPECT_EQ(broadPhase.pairManager.pairCount, static_cast<int>(now.size()));
        EXPECT_EQ(broadPhase.pairManager.pairBufferCount, 0);
        committed = now;
        eventsAtCommit = log.events.size();
    }

    void query() {
        const GridBox region = randomBox();
        const Quantised regionValues = quantise(region);
        std::set<int> expected;
        for (int i = 0; i < slotCount; ++i) {
            if (slots[i].live && overlaps(regionValues, slots[i].values)) {
                expected.insert(i);
            }
        }
        // Runs without a commit first, so the answer has to reflect the latest moves even while
        // their pairs are pending.
        const std::vector<void*> result = broadPhase.query(toAABB(region), maxProxies);
        if (expected.empty()) {
            EXPECT_TRUE(result.empty());
            return;
        }
        ASSERT_EQ(result.size(), static_cast<size_t>(maxProxies));
        std::set<int> found;
        for (size_t i = 0; i < expected.size(); ++i) {
            ASSERT_NE(result[i], nullptr);
            found.insert(slotOf(result[i]));
        }
        EXPECT_EQ(found, expected);
        // The null directly after the last hit shows that nothing beyond the expected slots was
        // returned. The index is in range, as at most 40 slots can be hit.
        EXPECT_EQ(result[expected.size()], nullptr);
    }

    void checkBounds() {
        // A fatal failure leaves this function before the lookups below, which rely on the indices
        // just checked.
        ASSERT_TRUE(boundsAreConsistent(broadPhase));
        broadPhase.validate();
        int live = 0;
        for (const Slot& s : slots) {
            if (!s.live) {
                continue;
            }
            ++live;
            for (int axis = 0; axis < 2; ++axis) {
                EXPECT_EQ(lowerValue(broadPhase, s.proxyId, axis), s.values.lower[axis]);
                EXPECT_EQ(upperValue(broadPhase, s.proxyId, axis), s.values.upper[axis]);
            }
        }
        EXPECT_EQ(broadPhase.proxyCount, live);
        // The query's result scratch must be empty between calls, or old hits would mix with the
        // next answer.
        EXPECT_EQ(broadPhase.queryResultCount, 0);
    }

    std::mt19937 rng;
    PairLog log;
    ktBroadPhase broadPhase{box(-64.0f, -32.0f, 64.0f, 32.0f), &log};
    Slot slots[slotCount];
    // Only the addresses count; they tie a proxy's user data to its slot. They must stay put while
    // proxies refer to them, so the array is a member and not a local.
    int tags[slotCount] = {};
    // The overlaps at the last check, against which the next one measures change. It starts empty,
    // like the broad phase.
    PairSet committed;
    size_t eventsAtCommit = 0;
};

TEST(BroadPhaseRandomTest, LivePairsAndQueriesMatchBruteForce) {
    // Fixed seeds repeat the same scenes with a given standard library, but
    // uniform_int_distribution may map the numbers differently in another, so a failing step
    // number holds only for the library it was seen with.
    for (uint32_t seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        RandomScene scene(seed);
        scene.run(2500);
    }
}

}  // namespace
