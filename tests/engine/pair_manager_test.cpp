/*
 * Tests a pair manager on its own, with overlap events fed in by hand instead of by a moving broad
 * phase. Harness wires a manager to a broad phase, whose proxies carry the user data, and to a
 * RecordingCallback that logs what the manager reports. Buffered calls only queue changes, so the
 * callbacks are checked after commit, while addPair and removePair act at once. The later tests
 * look into the hash chains, the free list and the full pool, which the manager exposes as plain
 * fields.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "kinetra/collision/nbody/ktBroadPhase.h"
#include "kinetra/collision/nbody/ktPairManager.h"

namespace {

struct PairEvent {
    char kind;  // '+' added, '-' removed
    void* userData1;
    void* userData2;
    void* pairUserData;      // what pairAdded returned, as handed back to pairRemoved
    // Shows whether records had already been freed when the callback ran.
    int pairCountDuringCall;
};

class RecordingCallback : public ktPairCallback {
public:
    explicit RecordingCallback(const ktPairManager& manager) : manager(manager) {}

    void* pairAdded(void* userData1, void* userData2) override {
        // Each addition gets a token with its own address, so a later removal can be matched to
        // the addition it belongs to.
        tokens.emplace_back();
        events.push_back({'+', userData1, userData2, &tokens.back(), manager.pairCount});
        return &tokens.back();
    }
    void pairRemoved(void* userData1, void* userData2, void* pairUserData) override {
        events.push_back({'-', userData1, userData2, pairUserData, manager.pairCount});
    }

    std::string kinds() const {
        std::string s;
        for (const PairEvent& e : events) {
            s += e.kind;
        }
        return s;
    }

    std::vector<PairEvent> events;

private:
    const ktPairManager& manager;
    // A deque keeps the addresses of existing elements valid when it grows at the end; a vector
    // could move them and leave dangling pointers in the manager and in the events.
    std::deque<int> tokens;
};

// A standalone pair manager; the broad phase only lends its proxy pool for the user data.
struct Harness {
    Harness() : broadPhase(ktAABB{{-10.0f, -10.0f}, {10.0f, 10.0f}}, nullptr) {
        for (int i = 0; i < proxyCount; ++i) {
            broadPhase.proxyPool[i].userData = &shapes[i];
        }
        manager.initialize(&broadPhase, &recorder);
    }

    // Only ids 0 to 15 get known user data, so a test that checks user data must stay within them.
    static constexpr int proxyCount = 16;
    ktBroadPhase broadPhase;
    ktPairManager manager;
    RecordingCallback recorder{manager};
    int shapes[proxyCount] = {};
};

// Fails if the action returns normally or the text differs; an exception of another type passes
// through to the test framework.
void expectThrows(const std::function<void()>& action, const std::string& message) {
    try {
        action();
        ADD_FAILURE() << "expected \"" << message << "\"";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(error.what(), message);
    }
}

TEST(PairManagerTest, BothIdOrdersShareOneRecordWithTheSmallerIdFirst) {
    Harness h;
    ktPair* pair = h.manager.addPair(7, 3);
    EXPECT_EQ(h.manager.addPair(3, 7), pair);
    EXPECT_EQ(pair->proxyId1, 3);
    EXPECT_EQ(pair->proxyId2, 7);
    EXPECT_EQ(h.manager.pairCount, 1);
    EXPECT_EQ(h.manager.find(7, 3), pair);
    EXPECT_EQ(h.manager.find(3, 7), pair);
    EXPECT_EQ(h.manager.find(3, 8), nullptr);
}

TEST(PairManagerTest, HashMixesTheOrderedIds) {
    struct Case {
        uint32_t proxyId1, proxyId2, chain;
    };
    // The chains are pinned as exact numbers, so a changed hash fails here even if lookups still
    // work.
    const Case cases[] = {{0, 0, 2723}, {0, 1, 1364}, {3, 7, 7922}, {5, 900, 6628}, {1022, 1023, 5988}};
    for (const Case& c : cases) {
        EXPECT_EQ(ktPairManager::hash(c.proxyId1, c.proxyId2), c.chain) << c.proxyId1 << ", " << c.proxyId2;
    }
}

// Events on the pair (3, 7): 'a' an overlap begins (ids given as 7, 3), 'r' it ends, 'c' commit.
TEST(PairManagerTest, BufferedEventsYieldOneCallbackPerChangeAtCommit) {
    struct Case {
        const char* name;
        const char* events;
        const char* callbacks;
        int pairCount;
    };
    // In "acrac" the first commit reports '+'; the following end and new beginning cancel out
    // before the second commit, so nothing more is reported. In "acrc" the end is still standing
    // at the commit and gives '-'.
    const Case cases[] = {
        {"begin", "ac", "+", 1},
        {"begin and end within one commit", "arc", "", 0},
        {"end of an unknown overlap", "rc", "", 0},
        {"begun twice", "aac", "+", 1},
        {"begun again while final", "acac", "+", 1},
        {"ended and begun again while final", "acrac", "+", 1},
        {"ended after commit", "acrc", "+-", 0},
        {"ended, then begun anew", "acrcac", "+-+", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        for (const char* e = c.events; *e != '\0'; ++e) {
            if (*e == 'a') {
                h.manager.addBufferedPair(7, 3);
            } else if (*e == 'r') {
                h.manager.removeBufferedPair(3, 7);
            } else {
                h.manager.commit();
            }
            // Repeated events on one pair must not queue it twice, so the buffer holds one entry
            // at most.
            EXPECT_LE(h.manager.pairBufferCount, 1);
        }

        EXPECT_EQ(h.recorder.kinds(), c.callbacks);
        EXPECT_EQ(h.manager.pairCount, c.pairCount);
        EXPECT_EQ(h.manager.pairBufferCount, 0);
        const std::vector<PairEvent>& events = h.recorder.events;
        for (size_t i = 0; i < events.size(); ++i) {
            EXPECT_EQ(events[i].userData1, &h.shapes[3]);
            EXPECT_EQ(events[i].userData2, &h.shapes[7]);
            if (events[i].kind == '-') {
                // With a single pair, additions and removals alternate starting with '+', so the
                // event just before a '-' is its addition.
                EXPECT_EQ(events[i].pairUserData, events[i - 1].pairUserData);
            }
        }

        ktPair* pair = h.manager.find(3, 7);
        if (c.pairCount == 1) {
            ASSERT_NE(pair, nullptr);
            EXPECT_TRUE(pair->isFinal());
            EXPECT_FALSE(pair->isBuffered());
            EXPECT_FALSE(pair->isRemoved());
            EXPECT_EQ(pair->userData, events.back().pairUserData);
        } else {
            EXPECT_EQ(pair, nullptr);
            // Record 0 heads the free list whether it was used and given back or, as in "rc", not
            // taken at all.
            EXPECT_EQ(h.manager.freePair, 0);
            EXPECT_EQ(h.manager.pairs[0].proxyId1, nullProxy);
        }
    }
}

TEST(PairManagerTest, CommitCallsBackInBufferOrderBeforeFreeingAnyRecord) {
    Harness h;
    h.manager.addBufferedPair(2, 1);
    h.manager.commit();
    // Drops the '+' from the setup, leaving only the events of the second commit.
    h.recorder.events.clear();

    h.manager.addBufferedPair(5, 4);
    h.manager.removeBufferedPair(1, 2);
    h.manager.addBufferedPair(0, 3);
    h.manager.commit();

    const std::vector<PairEvent>& events = h.recorder.events;
    ASSERT_EQ(h.recorder.kinds(), "+-+");
    EXPECT_EQ(events[0].userData1, &h.shapes[4]);
    EXPECT_EQ(events[1].userData1, &h.shapes[1]);
    EXPECT_EQ(events[2].userData1, &h.shapes[0]);
    for (const PairEvent& e : events) {
        // One committed pair plus two new ones make 3. The count stays 3 even in the callbacks
        // during and after the removal, so the ended pair's record is released only after the last
        // callback, leaving 2.
        EXPECT_EQ(e.pairCountDuringCall, 3);
    }
    EXPECT_EQ(h.manager.pairCount, 2);
    EXPECT_EQ(h.manager.find(1, 2), nullptr);
}

TEST(PairManagerTest, RemovingAMissingPairThrowsAndChangesNothing) {
    Harness h;
    const std::string message = "Attempted to remove a pair that does not exist";
    expectThrows([&] { h.manager.removePair(1, 2); }, message);

    int contact = 0;
    h.manager.addPair(3, 1)->userData = &contact;
    expectThrows([&] { h.manager.removePair(1, 2); }, message);
    EXPECT_EQ(h.manager.pairCount, 1);
    // Removal hands back the user data stored in the record, here with the ids in the reverse of
    // their stored order.
    EXPECT_EQ(h.manager.removePair(3, 1), &contact);
    EXPECT_EQ(h.manager.pairCount, 0);
    expectThrows([&] { h.manager.removePair(1, 3); }, message);
}

TEST(PairManagerTest, ChainsStayIntactWhateverMemberIsRemoved) {
    // Three pairs that share one chain.
    std::vector<std::pair<int, int>> sharing;
    const uint32_t chain = ktPairManager::hash(0, 1);
    for (int id2 = 1; id2 < maxProxies && sharing.size() < 3; ++id2) {
        // Keeping id1 below id2 yields each pair once and already in the order the manager stores.
        for (int id1 = 0; id1 < id2 && sharing.size() < 3; ++id1) {
            if (ktPairManager::hash(id1, id2) == chain) {
                sharing.emplace_back(id1, id2);
            }
        }
    }
    ASSERT_EQ(sharing.size(), 3u);

    // Must start sorted for next_permutation to visit all 6 orders, which cover removal from the
    // head, middle and tail of the chain.
    std::vector<int> order = {0, 1, 2};
    do {
        Harness fresh;
        for (const auto& [id1, id2] : sharing) {
            fresh.manager.addPair(id2, id1);
        }
        std::vector<bool> removed(3, false);
        for (int victim : order) {
            fresh.manager.removePair(sharing[victim].first, sharing[victim].second);
            removed[victim] = true;
            // Checks all three after each removal: a wrongly relinked chain would lose a surviving
            // pair or still find a removed one.
            for (int i = 0; i < 3; ++i) {
                ktPair* found = fresh.manager.find(sharing[i].first, sharing[i].second);
                EXPECT_EQ(found == nullptr, removed[i]) << "removal order " << order[0] << order[1] << order[2];
            }
        }
        EXPECT_EQ(fresh.manager.hashTable[chain], nullPair);
    } while (std::next_permutation(order.begin(), order.end()));
}

TEST(PairManagerTest, FreedRecordIsTheNextOneUsed) {
    Harness h;
    ktPair* first = h.manager.addPair(1, 2);
    h.manager.addPair(1, 3);
    h.manager.removePair(2, 1);
    // The address matches because the record freed last is handed out first.
    EXPECT_EQ(h.manager.addPair(4, 5), first);
}

TEST(PairManagerTest, FullPoolRefusesANewPairBeforeAnyChange) {
    Harness h;
    // 64 x 128 distinct pairs fill the pool.
    for (int k = 0; k < maxPairs; ++k) {
        // k = 0 gives (0, 128) and k = 8191 gives (127, 191). The first id stays below 128 and the
        // second does not, so no pair repeats, even reversed.
        h.manager.addBufferedPair(k % 128, 128 + k / 128);
    }
    ASSERT_EQ(h.manager.pairCount, maxPairs);

    expectThrows([&] { h.manager.addPair(0, 1000); }, "Too many pairs");
    expectThrows([&] { h.manager.addBufferedPair(0, 1000); }, "Too many pairs");
    EXPECT_EQ(h.manager.pairCount, maxPairs);
    // The refused buffered pair must not leave an entry behind, or commit would process a pair
    // without a record.
    EXPECT_EQ(h.manager.pairBufferCount, maxPairs);
    EXPECT_EQ(h.manager.find(0, 1000), nullptr);

    // Pairs already known are still found, and a freed record makes room again.
    EXPECT_NE(h.manager.addPair(150, 5), nullptr);
    // This pair came from k = 2821 and is still queued, so adding it again leaves the buffer count
    // alone.
    h.manager.addBufferedPair(5, 150);
    EXPECT_EQ(h.manager.pairBufferCount, maxPairs);
    h.manager.removeBufferedPair(5, 150);
    h.manager.commit();
    EXPECT_EQ(h.manager.pairCount, maxPairs - 1);
    EXPECT_NE(h.manager.addPair(0, 1000), nullptr);
}

}  // namespace
