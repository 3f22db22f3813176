/*
 * Describes a three-piece ship and its handling, then lets buildHull create the body in the world
 * stored just before.
 */
#include "starjoust/ships/yndra.h"

#include <numbers>

namespace starjoust {
namespace {

constexpr ktVec2 cockpit[] = {{42.0f, 14.0f}, {-28.0f, 21.0f}, {-28.0f, -28.0f}, {42.0f, -21.0f}};
constexpr ktVec2 upperWing[] = {{42.0f, 14.0f}, {70.0f, 14.0f}, {-49.0f, 63.0f}, {-70.0f, 63.0f}, {-28.0f, 21.0f}};
constexpr ktVec2 lowerWing[] = {{-28.0f, -28.0f}, {-70.0f, -63.0f}, {-49.0f, -63.0f}, {70.0f, -21.0f}, {42.0f, -21.0f}};

constexpr HullPolygon hull[] = {{5.0f, cockpit}, {5.0f, upperWing}, {5.0f, lowerWing}};

}  // namespace

Yndra::Yndra(ktWorld* world_) {
    world = world_;
    engineForce = ktVec2(500.0f, 0.0f);
    // Half a unit of lever arm gives a turning torque of 0.5 * 5000 = 2500.
    turnForce = ktVec2(0.0f, 5000.0f);
    rightTurnPoint = ktVec2(-0.5f, 0.0f);
    leftTurnPoint = ktVec2(0.5f, 0.0f);
    // The quarter turn points the engine force, which lies along local x, towards positive y.
    buildHull(ktVec2(20.0f, 15.0f), std::numbers::pi_v<float> / 2.0f, hull, scale);
}

}  // namespace starjoust
