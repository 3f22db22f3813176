/*
 * Checks how Steer picks the most pressing threat and how it predicts a quarry's position, with
 * Probe objects in a world that is never stepped, so positions stay exactly as a test sets them.
 * The threat tests place objects with crosser() or add(), then call search(), which syncs a new
 * Steer from self and runs findThreat() over the ship list. The pursuit tests skip the sync and
 * write position, forward and speed into the Steer by hand.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "probe.h"
#include "starjoust/ai/steer.h"

using namespace starjoust;

namespace {

class SteerTest : public ::testing::Test {
protected:
    // An object of bounding radius 1 whose straight course passes `miss` from the origin after
    // `approach` seconds (moving at 5 along -x); negative times start it behind and moving away.
    Probe& crosser(float approach, float miss) {
        // Distance is speed times time: crosser(2, 1.5) starts at (10, 1.5) and is at (0, 1.5),
        // its closest, after 2 s.
        return add(ktVec2(5.0f * approach, miss), ktVec2(-5.0f, 0.0f));
    }

    // The list keeps raw pointers and callers keep the returned reference. Both survive later
    // calls because each Probe has its own allocation, which stays put when the vector grows.
    Probe& add(ktVec2 position, ktVec2 velocity, float radius = 1.0f) {
        objects.push_back(std::make_unique<Probe>(&world, position, velocity));
        objects.back()->state.radius = radius;
        ships.push_back(objects.back().get());
        return *objects.back();
    }

    // Self's state is copied by the sync in here, so a test must set self.state.radius before
    // calling this. The threat starts out fresh on each call.
    Threat search(float maxTime = 10.0f) {
        Steer steer(&self, &ships);
        steer.syncWithShip();
        Threat threat;
        steer.findThreat(maxTime, threat);
        return threat;
    }

    // Probes are built with a pointer to the world, so it is declared first: members are
    // constructed in this order and destroyed in reverse.
    ktWorld world{arena(), ktVec2(0.0f, 0.0f), false};
    Probe self{&world, ktVec2(0.0f, 0.0f)};
    std::vector<std::unique_ptr<Probe>> objects;
    // Self is in the list it searches, so a null result also shows that it is not reported as its
    // own threat.
    ShipList ships{&self};
};

}  // namespace

TEST_F(SteerTest, SyncCopiesTheShipState) {
    self.state.position = ktVec2(1.0f, 2.0f);
    self.state.velocity = ktVec2(3.0f, 4.0f);
    self.state.speed = 5.0f;
    self.state.forward = ktVec2(0.0f, 500.0f);
    self.state.radius = 1.25f;
    Steer steer(&self, &ships);
    // The body is bound by the constructor; the other values are checked only after the sync.
    EXPECT_EQ(steer.body, self.body);
    steer.syncWithShip();
    EXPECT_EQ(steer.position, ktVec2(1.0f, 2.0f));
    EXPECT_EQ(steer.velocity, ktVec2(3.0f, 4.0f));
    EXPECT_EQ(steer.speed, 5.0f);
    EXPECT_EQ(steer.forward, ktVec2(0.0f, 500.0f));
    EXPECT_EQ(steer.radius, 1.25f);
}

TEST_F(SteerTest, NoThreatLeavesTheRecordFresh) {
    self.state.radius = 1.0f;
    add(ktVec2(3.0f, 0.0f), ktVec2(5.0f, 0.0f), 2.0f);  // overlapping but moving apart
    add(ktVec2(-1.0f, 0.0f), ktVec2(0.0f, 0.0f));       // overlapping, no relative motion
    // The miss of 2.5 is more than the radii's sum, 1 + 1.
    crosser(2.0f, 2.5f);                                 // passes clear of both circles
    const Threat threat = search();
    EXPECT_EQ(threat.ship, nullptr);
    EXPECT_EQ(threat.steering, ktVec2(0.0f, 0.0f));
    EXPECT_EQ(threat.separation, ktVec2(0.0f, 0.0f));
    EXPECT_EQ(threat.minSeparation, maxFloat);
}

TEST_F(SteerTest, CollisionCourseIsJudgedAtClosestApproach) {
    self.state.radius = 1.0f;
    Probe& other = crosser(2.0f, 1.5f);
    const Threat threat = search();
    EXPECT_EQ(threat.ship, &other);
    // Separation runs from self to the other at 2 s, when the other is at (0, 1.5). The gap of 1.5
    // is under the radii's sum of 2, which makes it a threat.
    EXPECT_EQ(threat.separation, ktVec2(0.0f, 1.5f));
    EXPECT_EQ(threat.steering, threat.separation);
    EXPECT_EQ(threat.minSeparation, 1.5f);
}

TEST_F(SteerTest, DistantApproachIsJudgedAtTheLookAhead) {
    self.state.radius = 1.0f;
    // Closest approach after 20 s; at 10 s the other is still 50 away.
    Probe& small = crosser(20.0f, 0.0f);
    EXPECT_EQ(search().ship, nullptr);
    // At the 10 s limit the radii now sum to 61, more than the 50 between the centres; before,
    // they summed to 2.
    small.state.radius = 60.0f;
    const Threat threat = search();
    EXPECT_EQ(threat.ship, &small);
    EXPECT_EQ(threat.separation, ktVec2(50.0f, 0.0f));
}

TEST_F(SteerTest, LaterCandidateWinsOnlyWhenSoonerAndCloser) {
    struct Case {
        float approach;
        float miss;
        bool secondWins;
    };
    // Each miss is below the radii's sum of 2, so either object alone would be a threat and only
    // the choice between them is tested.
    const Case cases[] = {
        {1.0f, 1.0f, true},   // sooner and closer
        {1.0f, 1.8f, false},  // sooner, farther
        {3.0f, 0.5f, false},  // later, closer
        {2.0f, 1.5f, false},  // equal
        {1.0f, 1.5f, false},  // sooner, equally close
    };
    self.state.radius = 1.0f;
    for (const Case& c : cases) {
        objects.clear();
        // Clearing the objects left dangling pointers in the list, so it is reset to self before
        // anything reads it.
        ships = {&self};
        Probe& first = crosser(2.0f, 1.5f);
        Probe& second = crosser(c.approach, c.miss);
        const Threat threat = search();
        EXPECT_EQ(threat.ship, c.secondWins ? &second : &first) << c.approach << ", " << c.miss;
        EXPECT_EQ(threat.minSeparation, c.secondWins ? c.miss : 1.5f);
    }
}

TEST_F(SteerTest, PursuePredictsByTheTableOfFactors) {
    struct Case {
        ktVec2 quarryOffset;   // decides ahead (+1), aside (0), behind (-1)
        ktVec2 quarryForward;  // decides same way (+1), across (0), opposite (-1)
        float factor;
    };
    const ktVec2 ahead(1.0f, 0.0f), aside(0.0f, 1.0f), behind(-1.0f, 0.0f);
    const ktVec2 same(500.0f, 0.0f), across(0.0f, 500.0f), opposite(-500.0f, 0.0f);
    const Case cases[] = {
        {ahead, same, 4.0f},  {ahead, across, 1.8f},  {ahead, opposite, 0.85f},
        {aside, same, 1.0f},  {aside, across, 0.8f},  {aside, opposite, 4.0f},
        {behind, same, 0.5f}, {behind, across, 2.0f}, {behind, opposite, 2.0f},
    };
    Steer steer(&self, &ships);
    steer.position = ktVec2(2.0f, 3.0f);
    steer.forward = ktVec2(500.0f, 0.0f);
    // The longest prediction, factor 4, is 0.04 s, below the 0.1 s cap passed to pursue(), so the
    // cap never hides a factor.
    steer.speed = 100.0f;  // the quarry is 1 away: a direct travel time of 0.01 s
    for (const Case& c : cases) {
        ShipState quarry;
        quarry.position = steer.position + c.quarryOffset;
        quarry.forward = c.quarryForward;
        // Moving along y only, the quarry keeps its x, and the y shift shows the factor: 10 * 0.01
        // * 4 = 0.4 for the first case.
        quarry.velocity = ktVec2(0.0f, 10.0f);
        const ktVec2 aim = steer.pursue(quarry, 0.1f);
        EXPECT_EQ(aim.x, quarry.position.x);
        EXPECT_NEAR(aim.y, quarry.position.y + 10.0f * 0.01f * c.factor, 1e-5f) << "factor " << c.factor;
    }
}

TEST_F(SteerTest, PursuitPredictionIsCapped) {
    struct Case {
        float speed;
        const char* what;
    };
    // At rest the direct travel time has no finite value, so the cap has to cover that case as
    // well as a merely long time.
    const Case cases[] = {{0.0f, "at rest"}, {1.0f, "slow"}};
    ShipState quarry;
    quarry.position = ktVec2(10.0f, -4.0f);
    quarry.forward = ktVec2(500.0f, 0.0f);
    quarry.velocity = ktVec2(20.0f, 30.0f);
    for (const Case& c : cases) {
        Steer steer(&self, &ships);
        steer.forward = ktVec2(500.0f, 0.0f);
        steer.speed = c.speed;
        const ktVec2 aim = steer.pursue(quarry, 0.1f);
        // 0.1 s at (20, 30) adds (2, 3) to the quarry's (10, -4).
        EXPECT_FLOAT_EQ(aim.x, 12.0f) << c.what;
        EXPECT_FLOAT_EQ(aim.y, -1.0f) << c.what;
    }
}
