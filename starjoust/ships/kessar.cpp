/*
 * Describes a ship by a table of convex polygons and a few force constants. The constructor stores
 * the world first, because buildHull creates the body in it and then adds the mass, gravity and
 * radius.
 */
#include "starjoust/ships/kessar.h"

namespace starjoust {
namespace {

// Counter-clockwise, in design units: at the scale of 0.025 an x of 42 becomes 1.05.
constexpr ktVec2 front[] = {{42.0f, 49.0f},   {42.0f, -56.0f}, {63.0f, -56.0f},  {70.0f, -49.0f},
                            {73.5f, -42.0f},  {73.5f, 38.5f},  {70.0f, 45.5f},   {63.0f, 49.0f}};
constexpr ktVec2 hullCore[] = {{-70.0f, -28.0f}, {42.0f, -31.5f}, {42.0f, 24.5f}, {-70.0f, 24.5f}};
constexpr ktVec2 upperNeck[] = {{0.0f, 24.5f}, {0.0f, 42.0f}, {-28.0f, 42.0f}, {-28.0f, 24.5f}};
constexpr ktVec2 upperWing[] = {{-70.0f, 42.0f}, {28.0f, 42.0f}, {28.0f, 63.0f}, {-49.0f, 63.0f}};
constexpr ktVec2 lowerNeck[] = {{0.0f, -31.5f}, {-28.0f, -31.5f}, {-28.0f, -49.0f}, {0.0f, -49.0f}};
constexpr ktVec2 lowerWing[] = {{-70.0f, -49.0f}, {-42.0f, -70.0f}, {28.0f, -70.0f}, {28.0f, -49.0f}};

// The front section has no density: the mass comes from the other five pieces.
constexpr HullPolygon hull[] = {{0.0f, front},     {5.0f, hullCore},  {5.0f, upperNeck},
                                {5.0f, upperWing}, {5.0f, lowerNeck}, {5.0f, lowerWing}};

}  // namespace

Kessar::Kessar(ktWorld* world_) {
    world = world_;
    engineForce = ktVec2(500.0f, 0.0f);
    // With turn points 0.5 either side of the centre, the torque is 0.5 * 9000 = 4500, positive
    // for left and negative for right.
    turnForce = ktVec2(0.0f, 9000.0f);
    rightTurnPoint = ktVec2(-0.5f, 0.0f);
    leftTurnPoint = ktVec2(0.5f, 0.0f);
    buildHull(ktVec2(30.0f, 5.0f), 0.0f, hull, scale);
}

}  // namespace starjoust
