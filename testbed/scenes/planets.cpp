/*
 * Sets bodies orbiting a fixed sun and compares them with the exact solution of their motion. The
 * constructor gives each planet its own attractor and stores its starting position and velocity.
 * check() puts those into the closed formula at the simulated time, so errors of the stepping
 * build up visibly instead of being hidden by a fresh start.
 */
#include <cmath>
#include <numbers>
#include <vector>

#include "kinetra/dynamics/forces/ktAttractor.h"
#include "kinetra/dynamics/ktBody.h"
#include "kinetra/ktWorld.h"
#include "testbed/scenes/scenes.h"

namespace testbed {
namespace {

constexpr float period = 10.0f;  // seconds
constexpr float fadeRadius = 1.0f;

struct Planet {
    ktBody* body;
    ktVec2 start;
    ktVec2 startVelocity;
};

// Planets pulled to a sun by attractors, whose pull grows linearly with distance beyond their fade
// radius: a harmonic force, so every orbit, circular or not, closes in the same period
// 2 pi sqrt(m / k). Each planet follows x(t) = x0 cos(wt) + (v0 / w) sin(wt).
class Planets final : public Scene {
public:
    explicit Planets(uint32_t seed) : Scene(seed, boxOf({-60.0f, -60.0f}, {60.0f, 60.0f}), {0.0f, 0.0f}) {
        viewCenter = ktVec2(0.0f, 0.0f);
        viewHalfWidth = 20.0f;
        ktBody* sun = addBody({0.0f, 0.0f});
        addCircle(sun, 2.0f, 0.0f);
        // About 0.628 radians a second for the period of 10.
        const float omega = 2.0f * std::numbers::pi_v<float> / period;
        struct Orbit {
            float radius, phase, speedFactor, size;
        };
        // A speed factor of 1 gives a circle. Otherwise the orbit is an ellipse whose other half
        // axis is the radius times the factor: 0.85 * 11 = 9.35 and 1.2 * 14 = 16.8. These paths
        // stay clear of each other and well outside the fade radius, where the force is linear.
        const Orbit orbits[] = {{5.0f, 0.0f, 1.0f, 0.4f}, {8.0f, 2.0f, 1.0f, 0.6f}, {11.0f, 4.0f, 0.85f, 0.5f},
                                {14.0f, 1.0f, 1.2f, 0.8f}};
        for (const Orbit& orbit : orbits) {
            const float phase = orbit.phase + random(-0.2f, 0.2f);
            const ktVec2 at = orbit.radius * ktVec2(std::cos(phase), std::sin(phase));
            ktBody* body = addBody(at);
            addCircle(body, orbit.size, 1.0f);
            body->setMassFromShapes();
            // The formula assumes uninterrupted motion, so no planet may be put to sleep.
            body->setAllowSleep(false);
            // At right angles to the radius, with omega * radius as the speed of a circular orbit.
            body->linearVelocity = orbit.speedFactor * omega * orbit.radius * ktVec2(-std::sin(phase), std::cos(phase));
            world().addForceGenerator(
                keep(std::make_unique<ktAttractor>(body, ktVec2(0.0f, 0.0f), body->mass * omega * omega, 0.0f,
                                                   fadeRadius)));
            planets.push_back({body, at, body->linearVelocity});
        }
    }

    SceneCheck check() const override {
        const float omega = 2.0f * std::numbers::pi_v<float> / period;
        const float wt = omega * simulatedTime();
        float worst = 0.0f;
        for (const Planet& p : planets) {
            // A quarter period in, wt is pi / 2 and the planet should be at v0 / omega: for the
            // circle of radius 5, 3.14 / 0.628 = 5 from the sun.
            const ktVec2 expected = std::cos(wt) * p.start + (std::sin(wt) / omega) * p.startVelocity;
            // Relative to the starting distance, so the 2% limit allows 0.1 units at radius 5 and
            // 0.28 at radius 14.
            worst = ktMax(worst, length(p.body->position() - expected) / length(p.start));
        }
        return {worst < 0.02f, printed("after %.1f periods the planets are within %.2f%% of their orbit radius of "
                                       "the harmonic orbit",
                                       simulatedTime() / period, 100.0f * worst)};
    }

private:
    std::vector<Planet> planets;
};

}  // namespace

std::unique_ptr<Scene> makePlanets(uint32_t seed) { return std::make_unique<Planets>(seed); }

}  // namespace testbed
