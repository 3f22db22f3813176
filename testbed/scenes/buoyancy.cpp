#include <cmath>
#include <numbers>
#include <vector>

#include "kinetra/collision/shapes/ktShape.h"
#include "kinetra/dynamics/forces/ktBuoyancy.h"
#include "kinetra/dynamics/ktBody.h"
#include "kinetra/ktDebugDraw.h"
#include "kinetra/ktWorld.h"
#include "testbed/scenes/scenes.h"

namespace testbed {
namespace {

constexpr float waterDensity = 1.0f;
constexpr float ballRadius = 0.5f;
constexpr float raftHalfHeight = 0.25f;

// How deep a disc of the radius sinks for its wet area to be the given area: Archimedes with the
// circular segment's area, solved by bisection.
float discDepth(float radius, float wetArea) {
    float lo = 0.0f;
    float hi = 2.0f * radius;
    for (int i = 0; i < 60; ++i) {
        const float h = 0.5f * (lo + hi);
        const float a = std::acos(1.0f - h / radius);
        const float segment = radius * radius * (a - std::sin(a) * std::cos(a));
        (segment < wetArea ? lo : hi) = h;
    }
    return 0.5f * (lo + hi);
}

struct Floater {
    ktBody* body;
    float expectedDepth;  // of its lowest point below the surface
};

// Balls and flat rafts of several densities dropped into still water: each bobs, the water's drag
// settles it, and it floats with the depth at which the displaced water weighs what it weighs.
class Buoyancy final : public Scene {
public:
    explicit Buoyancy(uint32_t seed) : Scene(seed, boxOf({-60.0f, -40.0f}, {60.0f, 60.0f}), {0.0f, -10.0f}) {
        viewCenter = ktVec2(0.0f, 0.0f);
        viewHalfWidth = 10.0f;
        float x = -7.5f;
        for (const float density : {0.25f, 0.5f, 0.75f}) {
            ktBody* ball = addBody({x, 1.5f + random(0.0f, 1.0f)});
            addCircle(ball, ballRadius, density);
            floaters.push_back({ball, discDepth(ballRadius, density * std::numbers::pi_v<float> * ballRadius * ballRadius /
                                                                waterDensity)});
            x += 2.5f;
        }
        for (const float density : {0.3f, 0.6f}) {
            ktBody* raft = addBody({x + 0.5f, 1.5f + random(0.0f, 1.0f)});
            addBox(raft, 1.0f, raftHalfHeight, density);
            floaters.push_back({raft, density * 2.0f * raftHalfHeight / waterDensity});
            x += 3.0f;
        }
        for (const Floater& f : floaters) {
            f.body->setMassFromShapes();
            auto water = std::make_unique<ktBuoyancy>();
            water->body = f.body;
            water->active = true;
            water->density = waterDensity;
            water->linearDrag = 5.0f;
            water->angularDrag = 1.0f;
            water->liftDirection = ktVec2(0.0f, -1.0f);  // the generator lifts against this direction
            water->surfaceLevel = 0.0f;
            world().addForceGenerator(keep(std::move(water)));
        }
    }

    SceneCheck check() const override {
        float worst = 0.0f;
        std::string detail = "depth vs Archimedes:";
        for (const Floater& f : floaters) {
            const float halfHeight = f.body->shapeList->type == ktShapeType::circle ? ballRadius : raftHalfHeight;
            const float depth = halfHeight - f.body->worldCenter().y;
            worst = ktMax(worst, std::abs(depth / f.expectedDepth - 1.0f));
            detail += printed(" %.3f/%.3f", depth, f.expectedDepth);
        }
        return {worst < 0.03f, detail + printed(", worst %.1f%%", 100.0f * worst)};
    }

    void drawExtras(ktDebugDraw& draw) const override {
        draw.drawSegment({-12.0f, 0.0f}, {12.0f, 0.0f}, ktColor{0.3f, 0.5f, 1.0f});
    }

private:
    std::vector<Floater> floaters;
};

}  // namespace

std::unique_ptr<Scene> makeBuoyancy(uint32_t seed) { return std::make_unique<Buoyancy>(seed); }

}  // namespace testbed
