#include <cmath>
#include <vector>

#include "kinetra/collision/shapes/ktFluidParticle.h"
#include "kinetra/dynamics/ktBody.h"
#include "kinetra/ktWorld.h"
#include "testbed/scenes/scenes.h"

namespace testbed {
namespace {

constexpr float innerHalfWidth = 3.0f;
constexpr float wallTop = 4.0f;
constexpr float wallThickness = 0.5f;
constexpr float floorThickness = 0.5f;
constexpr float particleRadius = 0.1171875f;  // half the simulation's smoothing radius

// A block of smoothed-particle fluid dropped into an open tank with two light boxes on it: the water
// slumps and sloshes, nothing leaves the tank, and the boxes stay inside it above its floor.
class Fluid final : public Scene {
public:
    explicit Fluid(uint32_t seed) : Scene(seed, boxOf({-30.0f, -20.0f}, {30.0f, 40.0f}), {0.0f, -10.0f}) {
        viewCenter = ktVec2(0.0f, 2.0f);
        viewHalfWidth = 5.0f;
        ktBody* tank = addBody({0.0f, 0.0f});
        addBox(tank, innerHalfWidth + wallThickness, 0.5f * floorThickness, 0.0f, {0.0f, -0.5f * floorThickness});
        // The walls reach below the floor's top: a particle squeezed into the corner then leaves a wall
        // by its inner face rather than by its bottom face, which would push it into the floor.
        for (const float side : {-1.0f, 1.0f}) {
            addBox(tank, 0.5f * wallThickness, 0.5f * (wallTop + floorThickness), 0.0f,
                   {side * (innerHalfWidth + 0.5f * wallThickness), 0.5f * (wallTop - floorThickness)});
        }
        for (int i = 0; i < 16; ++i) {
            for (int j = 0; j < 12; ++j) {
                const ktVec2 at(-2.8f + 0.16f * static_cast<float>(i) + random(-0.01f, 0.01f),
                                0.2f + 0.16f * static_cast<float>(j));
                auto particle = std::make_unique<ktFluidParticle>();
                particle->position = at;
                particle->previousPosition = at;
                particle->radius = particleRadius;
                particle->setMass(0.3f);
                ktFluidParticle* p = keep(std::move(particle));
                world().addFluidParticle(p);
                p->createProxy(world().broadPhase.get(), ktTransform());
            }
        }
        for (const float x : {0.8f, 2.0f}) {
            ktBody* box = addBody({x, 1.0f + random(0.0f, 0.3f)});
            addBox(box, 0.3f, 0.15f, 3.0f);  // lighter than the packed particles, heavy enough not to be flung
            box->setMassFromShapes();
            boxes.push_back(box);
        }
    }

    SceneCheck check() const override {
        int outside = 0;
        ktVec2 stray;
        for (const ktFluidParticle* p : world().fluidParticles()) {
            if (!inside(p->position)) {
                ++outside;
                stray = p->position;
            }
        }
        int boxesOut = 0;
        for (const ktBody* box : boxes) {
            if (!inside(box->position())) {
                ++boxesOut;
                stray = box->position();
            }
        }
        return {outside == 0 && boxesOut == 0,
                printed("%d of %d particles and %d of %d boxes outside the tank (last at %.3f, %.3f)", outside,
                        static_cast<int>(world().fluidParticles().size()), boxesOut, static_cast<int>(boxes.size()),
                        stray.x, stray.y)};
    }

private:
    // Within the tank's outer faces and above its floor's underside: particles pressed into a wall or
    // the floor by the pile are still in the tank; one that passed through is not.
    static bool inside(ktVec2 p) { return std::abs(p.x) < innerHalfWidth + wallThickness && p.y > -floorThickness; }

    std::vector<ktBody*> boxes;
};

}  // namespace

std::unique_ptr<Scene> makeFluid(uint32_t seed) { return std::make_unique<Fluid>(seed); }

}  // namespace testbed
