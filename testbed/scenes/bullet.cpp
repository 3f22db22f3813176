#include <deque>

#include "kinetra/dynamics/ktBody.h"
#include "kinetra/ktDebugDraw.h"
#include "kinetra/ktWorld.h"
#include "testbed/scenes/scenes.h"

namespace testbed {
namespace {

constexpr float wallX = 10.0f;
constexpr float wallHalfThickness = 0.05f;
constexpr float bulletRadius = 0.1f;
constexpr float muzzleSpeed = 180.0f;  // 3 units a step: far more than the wall and the bullet together
constexpr float muzzleX = -10.0f;
constexpr int stepsBetweenShots = 30;
constexpr std::size_t tracesShown = 8;

// Where a shot was fired and how far it got.
struct Trace {
    ktVec2 from;
    ktVec2 to;
};

// A small ball fired at a thin wall twice a second, each at its own height, its path drawn. With
// continuous collision the world stops every shot at the wall; without it, shots pass through,
// which is what the second variant shows.
class Bullet final : public Scene {
public:
    Bullet(uint32_t seed, bool continuous_)
        : Scene(seed, boxOf({-60.0f, -20.0f}, {60.0f, 60.0f}), {0.0f, -10.0f}), continuous(continuous_) {
        viewCenter = ktVec2(0.0f, 5.0f);
        viewHalfWidth = 16.0f;
        world().setContinuousPhysics(continuous);
        addGround(40.0f);
        ktBody* wall = addBody({wallX, 4.0f});
        addBox(wall, wallHalfThickness, 4.0f, 0.0f);
    }

    SceneCheck check() const override {
        const char* verdict = continuous ? "stopped at the wall" : "passed through";
        const int expected = continuous ? 0 : fired;
        return {fired > 0 && crossed == expected,
                printed("%d of %d shots crossed the wall (with continuous collision %s: all %s)", crossed, fired,
                        continuous ? "on" : "off", verdict)};
    }

    void drawExtras(ktDebugDraw& draw) const override {
        const ktColor pathColor{1.0f, 0.6f, 0.2f};
        for (const Trace& trace : traces) {
            draw.drawSegment(trace.from, trace.to, pathColor);
        }
    }

private:
    void beforeStep() override {
        if (stepCount() % stepsBetweenShots != 0) {
            return;
        }
        if (shot != nullptr) {
            world().destroyBody(shot);
        }
        const ktVec2 muzzle(muzzleX, random(1.5f, 7.0f));
        shot = addBody(muzzle);
        addCircle(shot, bulletRadius, 1.0f);
        shot->setMassFromShapes();
        shot->linearVelocity = ktVec2(muzzleSpeed, 0.0f);
        shotCrossed = false;
        ++fired;
        traces.push_back({muzzle, muzzle});
        if (traces.size() > tracesShown) {
            traces.pop_front();
        }
    }

    void afterStep() override {
        // A shot that left the world box is frozen where it left.
        if (shot->position().x > traces.back().to.x) {
            traces.back().to = shot->position();
        }
        if (!shotCrossed && shot->position().x - bulletRadius > wallX + wallHalfThickness) {
            shotCrossed = true;
            ++crossed;
        }
    }

    bool continuous = true;
    ktBody* shot = nullptr;
    std::deque<Trace> traces;
    bool shotCrossed = false;
    int fired = 0;
    int crossed = 0;
};

}  // namespace

std::unique_ptr<Scene> makeBullet(uint32_t seed) { return std::make_unique<Bullet>(seed, true); }
std::unique_ptr<Scene> makeBulletWithoutCcd(uint32_t seed) { return std::make_unique<Bullet>(seed, false); }

}  // namespace testbed
