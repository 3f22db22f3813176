#include "kinetra/dynamics/ktBody.h"
#include "kinetra/ktWorld.h"
#include "testbed/scenes/scenes.h"

namespace testbed {
namespace {

constexpr float wallX = 10.0f;
constexpr float wallHalfThickness = 0.05f;
constexpr float bulletRadius = 0.1f;
constexpr float muzzleSpeed = 180.0f;  // 3 units a step: far more than the wall and the bullet together

// A small ball fired at a thin wall once a second. With continuous collision the world stops every
// shot at the wall; without it, shots pass through, which is what the second variant shows.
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
        aimHeight = random(2.0f, 6.0f);
    }

    SceneCheck check() const override {
        const char* verdict = continuous ? "stopped at the wall" : "passed through";
        const int expected = continuous ? 0 : fired;
        return {fired > 0 && crossed == expected,
                printed("%d of %d shots crossed the wall (with continuous collision %s: all %s)", crossed, fired,
                        continuous ? "on" : "off", verdict)};
    }

private:
    void beforeStep() override {
        if (stepCount() % 60 != 0) {
            return;
        }
        if (shot != nullptr) {
            world().destroyBody(shot);
        }
        shot = addBody({-10.0f, aimHeight});
        addCircle(shot, bulletRadius, 1.0f);
        shot->setMassFromShapes();
        shot->linearVelocity = ktVec2(muzzleSpeed, 0.0f);
        shotCrossed = false;
        ++fired;
    }

    void afterStep() override {
        if (!shotCrossed && shot->position().x - bulletRadius > wallX + wallHalfThickness) {
            shotCrossed = true;
            ++crossed;
        }
    }

    bool continuous = true;
    float aimHeight = 4.0f;
    ktBody* shot = nullptr;
    bool shotCrossed = false;
    int fired = 0;
    int crossed = 0;
};

}  // namespace

std::unique_ptr<Scene> makeBullet(uint32_t seed) { return std::make_unique<Bullet>(seed, true); }
std::unique_ptr<Scene> makeBulletWithoutCcd(uint32_t seed) { return std::make_unique<Bullet>(seed, false); }

}  // namespace testbed
