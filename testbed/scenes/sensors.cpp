/*
 * Drops balls through a sensor gate and checks what the contact listener heard about them. Before
 * a step the scene may add a ball, during the step the listener files the gate's add and remove
 * reports under the ball's body, and check() then compares those records with the balls' positions
 * and with free fall. The listener must therefore be attached before the first ball falls.
 */
#include <cmath>
#include <map>
#include <vector>

#include "kinetra/collision/shapes/ktPolygon.h"
#include "kinetra/dynamics/ktBody.h"
#include "kinetra/dynamics/ktWorldCallbacks.h"
#include "kinetra/ktWorld.h"
#include "testbed/scenes/scenes.h"

namespace testbed {
namespace {

constexpr float gravity = 10.0f;
constexpr float dropHeight = 14.0f;
constexpr float gateY = 6.0f;
// With gateY this puts the gate between y = 5.5 and y = 6.5.
constexpr float gateHalfHeight = 0.5f;

// What the gate saw of one ball.
struct Passage {
    int entered = 0;
    int left = 0;
    float exitSpeed = 0.0f;
    float exitHeight = 0.0f;
};

// Records the gate's reports: add when a ball's contact with it begins, remove when it ends.
class GateListener final : public ktContactListener {
public:
    explicit GateListener(const ktShape* gate_) : gate(gate_) {}
    void add(const ktContactPoint& p) override {
        if (ktBody* ball = other(p)) {
            ++passages[ball].entered;
        }
    }
    void persist(const ktContactPoint&) override {}
    void remove(const ktContactPoint& p) override {
        if (ktBody* ball = other(p)) {
            Passage& passage = passages[ball];
            ++passage.left;
            // Falling is negative y, so the sign is turned to store a positive speed. Speed and
            // height are read in the same call because check() relates one to the other.
            passage.exitSpeed = -ball->linearVelocity.y;
            passage.exitHeight = ball->position().y;
        }
    }
    void result(const ktContactResult&) override {}

    std::map<const ktBody*, Passage> passages;

private:
    // Gives the body that met the gate, whichever side of the contact the gate is on, or null when
    // the gate has no part in it, as when a ball lands on the floor.
    ktBody* other(const ktContactPoint& p) const {
        if (p.shape1 == gate) {
            return p.shape2->body;
        }
        return p.shape2 == gate ? p.shape1->body : nullptr;
    }
    const ktShape* gate;
};

// Balls dropped one by one through a sensor gate onto the floor: the gate pushes nothing, reports
// each ball going in and coming out, and each leaves it at free-fall speed, sqrt(2 g h).
class Sensors final : public Scene {
public:
    explicit Sensors(uint32_t seed) : Scene(seed, boxOf({-60.0f, -20.0f}, {60.0f, 60.0f}), {0.0f, -gravity}) {
        viewCenter = ktVec2(0.0f, 7.0f);
        viewHalfWidth = 10.0f;
        addGround(20.0f);
        ktBody* frame = addBody({0.0f, gateY});
        ktPolyDef gateDef(0.0f, {});
        gateDef.setAsBox(3.0f, gateHalfHeight);
        gateDef.isSensor = true;
        listener = keep(std::make_unique<GateListener>(frame->createShape(gateDef)));
        world().setContactListener(listener);
    }

    SceneCheck check() const override {
        int passed = 0;
        int reported = 0;
        float worstSpeed = 0.0f;
        for (const ktBody* ball : balls) {
            // The line is at 6 - 0.5 - 0.5 = 5. A ball of radius 0.3 centred there has its top at
            // 5.3, already clear of the gate's lower edge at 5.5.
            if (ball->position().y > gateY - gateHalfHeight - 0.5f) {
                continue;  // still above or in the gate
            }
            ++passed;
            const auto found = listener->passages.find(ball);
            if (found == listener->passages.end() || found->second.entered == 0 || found->second.left == 0) {
                continue;
            }
            ++reported;
            const Passage& p = found->second;
            // A ball that leaves at height 5.2 has fallen 8.8, which gives sqrt(2 * 10 * 8.8),
            // about 13.3.
            const float freeFall = std::sqrt(2.0f * gravity * (dropHeight - p.exitHeight));
            worstSpeed = ktMax(worstSpeed, std::abs(p.exitSpeed / freeFall - 1.0f));
        }
        // Without passed > 0 the check would succeed before a ball had come through.
        return {passed > 0 && reported == passed && worstSpeed < 0.02f,
                printed("%d balls passed the gate, %d reported in and out, exit speed within %.2f%% of free fall",
                        passed, reported, 100.0f * worstSpeed)};
    }

private:
    void beforeStep() override {
        if (stepCount() % 30 != 0 || balls.size() >= 16) {
            return;
        }
        // At most 2.5 + 0.3 = 2.8 from the middle, inside the gate's half width of 3, so a ball
        // cannot miss it.
        ktBody* ball = addBody({random(-2.5f, 2.5f), dropHeight});
        addCircle(ball, 0.3f, 1.0f);
        ball->setMassFromShapes();
        balls.push_back(ball);
    }

    GateListener* listener = nullptr;
    std::vector<ktBody*> balls;
};

}  // namespace

std::unique_ptr<Scene> makeSensors(uint32_t seed) { return std::make_unique<Sensors>(seed); }

}  // namespace testbed
