#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

#include "kinetra/collision/shapes/ktFluidParticle.h"
#include "kinetra/dynamics/fluid/ktSPHSimulation.h"
#include "tests/engine/fluid_rig.h"

using fluidrig::FluidScene;
using fluidrig::particleRadius;

namespace {

TEST(FluidWorld, RegistersOnlyParticles) {
    FluidScene s;
    EXPECT_EQ(s.world().fluidSimulation, nullptr);
    EXPECT_TRUE(s.world().fluidParticles().empty());

    ktBody* body = s.scene.body({0.0f, 0.0f});
    ktShape* circle = testscene::addCircle(body, 1.0f);
    try {
        s.world().addFluidParticle(circle);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Invalid shape type");
    }
    ASSERT_NE(s.world().fluidSimulation, nullptr) << "created before the check";
    EXPECT_EQ(s.simulation().world, &s.world());
    EXPECT_TRUE(s.world().fluidParticles().empty());

    ktFluidParticle* a = s.particle({5.0f, 5.0f});
    ktFluidParticle* b = s.particle({-5.0f, 5.0f});
    EXPECT_EQ(s.world().fluidParticles(), (std::vector<ktFluidParticle*>{a, b}));
    EXPECT_EQ(b->id, 1);
}

// Particles belong to no body; a ray passes through them and still finds the shape behind.
TEST(FluidWorld, RaysPassThroughParticles) {
    FluidScene s;
    s.particle({0.0f, 0.0f});
    ktBody* body = s.scene.body({2.0f, 0.0f});
    ktShape* circle = testscene::addCircle(body, 0.5f);
    std::vector<ktShape*> found(2, nullptr);
    EXPECT_EQ(s.world().raycast({{-1.0f, 0.0f}, {3.0f, 0.0f}}, found, true, nullptr), 1);
    EXPECT_EQ(found[0], circle);
}

// Every particle lists itself and exactly the particles whose boxes overlap its own, and the relation is
// symmetric, as the particles move apart and together.
TEST(FluidWorld, NeighboursFollowTheBroadPhase) {
    FluidScene s({0.0f, -10.0f});
    for (int i = 0; i < 6; ++i) {
        for (int j = 0; j < 4; ++j) {
            s.particle({0.17f * static_cast<float>(i), 0.2f * static_cast<float>(j) + 0.03f * static_cast<float>(i)});
        }
    }
    // The lowest row falls freely while the others hold each other up.
    for (int round = 0; round < 4; ++round) {
        s.step(5);
        const auto& all = s.world().fluidParticles();
        for (ktFluidParticle* p : all) {
            ASSERT_EQ(p->neighbours.count(p->id), 1u);
            EXPECT_EQ(p->neighbours.at(p->id), p);
            for (ktFluidParticle* q : all) {
                if (q == p) {
                    continue;
                }
                ktVec2 gap = q->position - p->position;
                float reach = 2.0f * particleRadius;
                bool listed = p->neighbours.count(q->id) == 1;
                EXPECT_EQ(listed, q->neighbours.count(p->id) == 1) << "symmetric";
                // The broad phase quantises boxes; judge only pairs clearly in or out.
                float margin = 1e-3f;
                if (std::fabs(gap.x) < reach - margin && std::fabs(gap.y) < reach - margin) {
                    EXPECT_TRUE(listed) << "overlapping boxes, round " << round;
                } else if (std::fabs(gap.x) > reach + margin || std::fabs(gap.y) > reach + margin) {
                    EXPECT_FALSE(listed) << "apart, round " << round;
                }
            }
        }
    }
}

// A block of fluid dropped into a static open box sinks to its floor and stays there: no not-a-number,
// nothing through the walls or over them, and the contacts and neighbours still alive when the world goes
// are freed. Relaxation keeps the Verlet velocity, so the fluid keeps simmering rather than coming to rest
// particle by particle; its mean height is what settles.
TEST(FluidWorld, SettlesInAStaticBox) {
    FluidScene s({0.0f, -10.0f});
    ktBody* box = s.scene.body({0.0f, 0.0f});
    testscene::addBox(box, 1.25f, 0.25f, 0.0f, {0.0f, -0.25f});  // floor, top at y = 0
    testscene::addBox(box, 0.25f, 1.75f, 0.0f, {-1.25f, 1.5f});  // left wall, inner face x = -1
    testscene::addBox(box, 0.25f, 1.75f, 0.0f, {1.25f, 1.5f});   // right wall, inner face x = 1
    const float wallTop = 3.25f;
    for (int i = 0; i < 12; ++i) {
        for (int j = 0; j < 8; ++j) {
            s.particle({-0.88f + 0.16f * static_cast<float>(i), 0.3f + 0.16f * static_cast<float>(j)}, 0.3f);
        }
    }
    const auto& particles = s.world().fluidParticles();
    auto meanHeight = [&] {
        float sum = 0.0f;
        for (ktFluidParticle* p : particles) {
            sum += p->position.y;
        }
        return sum / static_cast<float>(particles.size());
    };
    const float startHeight = meanHeight();

    for (int second = 0; second < 8; ++second) {
        s.step(60);
        for (ktFluidParticle* p : particles) {
            ASSERT_TRUE(std::isfinite(p->position.x) && std::isfinite(p->position.y)) << "second " << second;
            ASSERT_GT(p->position.y, 0.0f) << "through the floor";
            ASSERT_LT(p->position.y, wallTop) << "over the walls";
            ASSERT_GT(p->position.x, -1.0f) << "through the left wall";
            ASSERT_LT(p->position.x, 1.0f) << "through the right wall";
        }
        if (second >= 2) {
            EXPECT_LT(meanHeight(), 0.6f * startHeight) << "second " << second;
        }
    }
}

}  // namespace
