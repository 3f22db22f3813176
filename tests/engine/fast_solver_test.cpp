#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "kinetra/dynamics/solver/ktConstraintColouring.h"
#include "kinetra/dynamics/solver/ktFastSolver.h"
#include "kinetra/world/ktParallelNarrowPhase.h"
#include "tests/engine/test_scene.h"

using testscene::addBox;
using testscene::addCircle;

namespace {

constexpr float dt = 1.0f / 60.0f;

// Spreads the collide phase of any world over the threads while it lives: the scenes below are far
// smaller than those the phase is shared for otherwise.
struct SharedCollide {
    SharedCollide() { ktParallelNarrowPhase::shareSmallWorlds(true); }
    ~SharedCollide() { ktParallelNarrowPhase::shareSmallWorlds(false); }
    SharedCollide(const SharedCollide&) = delete;
    SharedCollide& operator=(const SharedCollide&) = delete;
};

ktBody* dynamicBody(ktWorld& world, ktVec2 position, float angle = 0.0f) {
    ktBodyDef def(position, angle);
    def.allowFreeze = false;
    return world.createBody(def);
}

ktPolyDef polygonDef(int sides, float radius) {
    std::vector<ktVec2> vertices;
    for (int i = 0; i < sides; ++i) {
        const float a = 6.2831853f * static_cast<float>(i) / static_cast<float>(sides);
        vertices.emplace_back(radius * std::cos(a), radius * std::sin(a));
    }
    ktPolyDef def(1.0f, vertices);
    def.friction = 0.6f;
    return def;
}

// A static open box: floor from -halfWidth to halfWidth at y = 0, walls up to height.
void addContainer(ktWorld& world, float halfWidth, float height) {
    ktBody* walls = world.createBody(ktBodyDef(ktVec2(0.0f, 0.0f), 0.0f));
    addBox(walls, halfWidth + 1.0f, 0.5f, 0.0f, {0.0f, -0.5f});
    addBox(walls, 0.5f, height, 0.0f, {-halfWidth - 0.5f, height});
    addBox(walls, 0.5f, height, 0.0f, {halfWidth + 0.5f, height});
}

struct Pile {
    std::unique_ptr<ktWorld> world;
    std::vector<ktBody*> bodies;
    float halfWidth = 0.0f;
};

// Circles, or circles mixed with boxes and pentagons, dropped on a grid into a box.
Pile pile(int count, bool mixed) {
    Pile p;
    p.halfWidth = 12.0f;
    p.world = std::make_unique<ktWorld>(testscene::box({-100.0f, -20.0f}, {100.0f, 200.0f}), ktVec2(0.0f, -10.0f),
                                        false, 2048, 16384);
    addContainer(*p.world, p.halfWidth, 60.0f);
    const int perRow = 20;
    for (int i = 0; i < count; ++i) {
        const ktVec2 at(-11.0f + 1.1f * static_cast<float>(i % perRow) + 0.05f * static_cast<float>(i / perRow % 3),
                        1.0f + 1.1f * static_cast<float>(i / perRow));
        ktBody* body = dynamicBody(*p.world, at, 0.1f * static_cast<float>(i));
        const int kind = mixed ? i % 3 : 0;
        if (kind == 0) {
            ktCircleDef def(1.0f, 0.5f);
            def.friction = 0.6f;
            body->createShape(def);
        } else if (kind == 1) {
            ktPolyDef def(1.0f, {});
            def.setAsBox(0.45f, 0.45f);
            def.friction = 0.6f;
            body->createShape(def);
        } else {
            body->createShape(polygonDef(5, 0.5f));
        }
        body->setMassFromShapes();
        p.bodies.push_back(body);
    }
    return p;
}

struct Pyramid {
    std::unique_ptr<ktWorld> world;
    std::vector<ktBody*> boxes;
    std::vector<ktVec2> start;
};

Pyramid pyramid(int rows) {
    Pyramid p;
    p.world = std::make_unique<ktWorld>(testscene::box({-100.0f, -100.0f}, {100.0f, 100.0f}), ktVec2(0.0f, -10.0f),
                                        false);
    ktBody* ground = p.world->createBody(ktBodyDef(ktVec2(0.0f, -0.5f), 0.0f));
    addBox(ground, 40.0f, 0.5f, 0.0f);
    for (int row = 0; row < rows; ++row) {
        for (int k = 0; k < rows - row; ++k) {
            const ktVec2 at(-0.5f * static_cast<float>(rows - row - 1) + static_cast<float>(k),
                            0.5f + static_cast<float>(row));
            ktBody* box = dynamicBody(*p.world, at);
            ktPolyDef def(1.0f, {});
            def.setAsBox(0.5f, 0.5f);
            def.friction = 0.6f;
            box->createShape(def);
            box->setMassFromShapes();
            p.boxes.push_back(box);
            p.start.push_back(at);
        }
    }
    return p;
}

uint64_t hashBodies(const std::vector<ktBody*>& bodies) {
    uint64_t h = 1469598103934665603ull;
    auto mix = [&](float x) {
        h ^= std::bit_cast<uint32_t>(x);
        h *= 1099511628211ull;
    };
    for (const ktBody* b : bodies) {
        mix(b->worldCenter().x);
        mix(b->worldCenter().y);
        mix(b->angle());
        mix(b->linearVelocity.x);
        mix(b->linearVelocity.y);
        mix(b->angularVelocity);
    }
    return h;
}

float largestDrift(const Pyramid& p) {
    float drift = 0.0f;
    for (size_t k = 0; k < p.boxes.size(); ++k) {
        drift = std::fmax(drift, length(p.boxes[k]->position() - p.start[k]));
    }
    return drift;
}

TEST(ConstraintColouring, NoColourSharesAMovingBodyAndOrderIsKept) {
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> body(-1, 39);
    std::vector<int> a, b;
    for (int k = 0; k < 400; ++k) {
        int x = body(rng);
        int y = body(rng);
        if (x == y) {
            y = -1;
        }
        a.push_back(x);
        b.push_back(y);
    }
    // One body in every constraint of the last 80 forces colours past the masked range.
    for (int k = 0; k < 80; ++k) {
        a.push_back(5);
        b.push_back(-1);
    }
    ktConstraintColouring colouring;
    colouring.colour(a.data(), b.data(), static_cast<int>(a.size()), 40);
    ASSERT_EQ(colouring.order.size(), a.size());
    std::set<int> seen;
    for (int c = 0; c < colouring.colourCount(); ++c) {
        std::set<int> bodies;
        int previous = -1;
        for (int i = colouring.colourStart[c]; i < colouring.colourStart[c + 1]; ++i) {
            const int k = colouring.order[i];
            EXPECT_GT(k, previous) << "colour " << c << " out of order";
            previous = k;
            seen.insert(k);
            for (int id : {a[k], b[k]}) {
                if (id >= 0) {
                    EXPECT_TRUE(bodies.insert(id).second) << "colour " << c << " shares body " << id;
                }
            }
        }
    }
    EXPECT_EQ(seen.size(), a.size());
}

// The same scene gives the same bits whatever the thread count and the instruction set. Every
// colour is spread, so the threads share batches even in a scene this small.
TEST(FastSolver, ResultsDoNotDependOnThreadsOrKernels) {
    SharedCollide shared;
    struct Run {
        int threads;
        bool portable;
    };
    std::vector<uint64_t> hashes;
    for (const Run& run : {Run{1, false}, Run{2, false}, Run{8, false}, Run{1, true}, Run{8, true}}) {
        ktFastSolver::preferPortableKernels(run.portable);
        ktFastSolver::shareEveryColour(true);
        Pile p = pile(600, true);
        p.world->setSolver(ktSolverMode::fast, run.threads);
        for (int step = 0; step < 100; ++step) {
            p.world->step(dt, 10, 8);
        }
        hashes.push_back(hashBodies(p.bodies));
    }
    ktFastSolver::preferPortableKernels(false);
    ktFastSolver::shareEveryColour(false);
    for (size_t k = 1; k < hashes.size(); ++k) {
        EXPECT_EQ(hashes[k], hashes[0]) << "run " << k;
    }
}

// Keeps what a listener hears (without pointers, which differ between worlds) and, when meddling,
// now and then puts a body to sleep or wakes one, which changes which later contacts of the step are
// updated.
class MeddlingListener : public ktContactListenerBase {
public:
    void add(const ktContactPoint& p) override { note(0, p); }
    void persist(const ktContactPoint& p) override { note(1, p); }
    void remove(const ktContactPoint& p) override { note(2, p); }

    std::vector<std::array<uint32_t, 7>> calls;
    bool meddling = false;

private:
    void note(uint32_t call, const ktContactPoint& p) {
        auto bits = [](float x) { return std::bit_cast<uint32_t>(x); };
        calls.push_back({call, bits(p.position.x), bits(p.position.y), bits(p.normal.x), bits(p.normal.y),
                         bits(p.separation), static_cast<uint32_t>(p.id.key)});
        if (!meddling) {
            return;
        }
        for (ktBody* body : {p.shape1->body, p.shape2->body}) {
            if (body->isStatic) {
                continue;
            }
            if (calls.size() % 13 == 0) {
                body->sleep();
            } else if (calls.size() % 7 == 0) {
                body->wake();
            }
        }
    }
};

// The contacts' manifolds are evaluated over the threads and the listener is told afterwards, in
// the order a single thread tells it, including what a body it put to sleep or woke changes.
TEST(FastSolver, ListenerIsToldTheSameWhateverTheThreads) {
    SharedCollide shared;
    std::vector<std::vector<std::array<uint32_t, 7>>> calls;
    std::vector<uint64_t> hashes;
    for (int threads : {1, 4}) {
        // A row of boxes dropped side by side on a floor falls asleep. Then a body that never sleeps
        // comes with a sensor over the whole row: its contacts, the newest, come first in the list, so
        // the listener told of them wakes boxes whose contacts come later, or puts the sensor's body
        // to sleep together with a box, after which its later contacts are between sleeping bodies.
        ktWorld world(testscene::box({-400.0f, -20.0f}, {400.0f, 100.0f}), ktVec2(0.0f, -10.0f), true, 2048, 16384);
        ktBody* floor = world.createBody(ktBodyDef(ktVec2(0.0f, 0.0f), 0.0f));
        addBox(floor, 350.0f, 0.5f, 0.0f, {0.0f, -0.5f});
        std::vector<ktBody*> boxes;
        for (int k = 0; k < 600; ++k) {
            ktBody* box = dynamicBody(world, ktVec2(-300.0f + 0.995f * static_cast<float>(k), 1.0f));
            addBox(box, 0.5f, 0.5f);
            box->setMassFromShapes();
            boxes.push_back(box);
        }
        MeddlingListener listener;
        world.setContactListener(&listener);
        world.setSolver(ktSolverMode::fast, threads);
        for (int step = 0; step < 200; ++step) {
            if (step == 100) {
                ktBodyDef def(ktVec2(330.0f, 0.5f), 0.0f);
                def.allowSleep = false;
                def.allowFreeze = false;
                ktBody* carrier = world.createBody(def);
                addBox(carrier, 0.5f, 0.5f);
                ktPolyDef sensor(0.0f, {});
                sensor.setAsBox(299.0f, 0.25f, ktVec2(-331.5f, 0.0f), 0.0f);
                sensor.isSensor = true;
                carrier->createShape(sensor);
                carrier->setMassFromShapes();
                boxes.push_back(carrier);
                listener.meddling = true;
            }
            world.step(dt, 10, 8);
        }
        calls.push_back(listener.calls);
        hashes.push_back(hashBodies(boxes));
    }
    EXPECT_GT(calls[0].size(), 10000u);
    EXPECT_TRUE(calls[1] == calls[0]) << calls[1].size() << " calls against " << calls[0].size();
    EXPECT_EQ(hashes[1], hashes[0]);
}

// Most contacts go with the bodies destroyed mid-run and new ones come with the bodies dropped in
// their place: the threads still find the contacts in list order.
TEST(FastSolver, ContactsThatComeAndGoKeepTheirOrderOverTheThreads) {
    SharedCollide shared;
    std::vector<uint64_t> hashes;
    for (int threads : {1, 4}) {
        Pile p = pile(1000, true);
        p.world->setSolver(ktSolverMode::fast, threads);
        std::vector<ktBody*> kept;
        for (int step = 0; step < 180; ++step) {
            if (step == 60) {
                for (size_t k = 0; k < p.bodies.size(); ++k) {
                    if (k % 3 == 0) {
                        kept.push_back(p.bodies[k]);
                    } else {
                        p.world->destroyBody(p.bodies[k]);
                    }
                }
                for (int k = 0; k < 700; ++k) {
                    ktBody* body = dynamicBody(*p.world, ktVec2(-11.0f + 1.1f * static_cast<float>(k % 20),
                                                                30.0f + 1.1f * static_cast<float>(k / 20)));
                    addBox(body, 0.45f, 0.45f);
                    body->setMassFromShapes();
                    kept.push_back(body);
                }
            }
            p.world->step(dt, 10, 8);
        }
        hashes.push_back(hashBodies(kept));
    }
    EXPECT_EQ(hashes[1], hashes[0]);
}

TEST(FastSolver, DefaultWorldStaysExact) {
    Pile exact = pile(120, true);
    Pile fast = pile(120, true);
    Pile back = pile(120, true);
    fast.world->setSolver(ktSolverMode::fast, 1);
    back.world->setSolver(ktSolverMode::fast, 1);
    back.world->setSolver(ktSolverMode::exact);
    for (int step = 0; step < 60; ++step) {
        exact.world->step(dt, 10, 8);
        fast.world->step(dt, 10, 8);
        back.world->step(dt, 10, 8);
    }
    EXPECT_EQ(hashBodies(back.bodies), hashBodies(exact.bodies));
    EXPECT_NE(hashBodies(fast.bodies), hashBodies(exact.bodies)) << "fast mode was not used";
}

TEST(FastSolver, TwentyRowPyramidStandsTenSecondsNoWorseThanExact) {
    float drift[2] = {};
    for (ktSolverMode mode : {ktSolverMode::exact, ktSolverMode::fast}) {
        Pyramid p = pyramid(20);
        p.world->setSolver(mode, 2);
        for (int step = 0; step < 600; ++step) {
            p.world->step(dt, 10, 8);
        }
        for (const ktBody* box : p.boxes) {
            ASSERT_TRUE(std::isfinite(box->position().x) && std::isfinite(box->position().y));
            EXPECT_LT(std::fabs(box->angle()), 0.05f);
        }
        drift[static_cast<int>(mode)] = largestDrift(p);
    }
    EXPECT_LT(drift[0], 0.1f);
    EXPECT_LE(drift[1], drift[0]);
}

// A light body with little inertia whose shape sits far from its centre turns by radians in one
// position correction; the poses the passes carry stay rotations, so the body stays finite (the
// fuzzer found it going NaN). Arms in twelve directions, the shape sunk deep into a static block.
TEST(FastSolver, LongArmLightBodyTurningFarStaysFinite) {
    for (int direction = 0; direction < 12; ++direction) {
        SCOPED_TRACE(direction);
        ktWorld world(testscene::box({-100.0f, -100.0f}, {100.0f, 100.0f}), ktVec2(0.0f, -10.0f), false);
        world.setSolver(ktSolverMode::fast, 1);
        ktBody* ground = world.createBody(ktBodyDef(ktVec2(0.0f, 0.0f), 0.0f));
        addBox(ground, 20.0f, 20.0f, 0.0f, {0.0f, -20.0f});
        const float a = 0.5236f * static_cast<float>(direction);
        const ktVec2 arm(6.0f * std::cos(a), 6.0f * std::sin(a));
        ktBody* body = dynamicBody(world, ktVec2(0.0f, -3.0f) - arm);
        addBox(body, 1.0f, 1.0f, 1.0f, arm);
        addBox(body, 1.0f, 1.0f, 1.0f, arm + ktVec2(3.0f, 1.0f));
        addBox(body, 1.0f, 1.0f, 1.0f, arm + ktVec2(-2.0f, 2.0f));
        ktMassData light;
        light.mass = 0.06f;
        light.inertia = 0.003f;
        body->setMass(light);
        for (int step = 0; step < 30; ++step) {
            world.step(0.1f, 11, 5);
        }
        EXPECT_TRUE(std::isfinite(body->angle()) && std::isfinite(body->worldCenter().x) &&
                    std::isfinite(body->worldCenter().y));
    }
}

struct PileCase {
    const char* name;
    int count;
    bool mixed;
};

class FastPile : public ::testing::TestWithParam<PileCase> {};

// Poured into the box, everything settles inside it: nothing is pushed through a wall or the floor.
TEST_P(FastPile, StaysInsideItsBox) {
    for (ktSolverMode mode : {ktSolverMode::exact, ktSolverMode::fast}) {
        SCOPED_TRACE(mode == ktSolverMode::fast ? "fast" : "exact");
        Pile p = pile(GetParam().count, GetParam().mixed);
        p.world->setSolver(mode, 4);
        for (int step = 0; step < 600; ++step) {
            p.world->step(dt, 10, 8);
        }
        int outside = 0;
        float fastest = 0.0f;
        for (const ktBody* b : p.bodies) {
            const ktVec2 c = b->worldCenter();
            if (!(std::fabs(c.x) < p.halfWidth && c.y > 0.0f && c.y < 120.0f)) {
                ++outside;
            }
            fastest = std::fmax(fastest, length(b->linearVelocity));
        }
        EXPECT_EQ(outside, 0);
        EXPECT_LT(fastest, 2.0f) << "the pile should be close to rest after ten seconds";
    }
}

INSTANTIATE_TEST_SUITE_P(Scenes, FastPile,
                         ::testing::Values(PileCase{"circles500", 500, false}, PileCase{"mixed1000", 1000, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
