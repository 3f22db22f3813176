#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "kinetra/collision/ktCollision.h"
#include "kinetra/common/ktMath.h"

class ktBody;
class ktDebugDraw;
class ktRevoluteJoint;
class ktShape;
class ktWorld;

namespace testbed {

// What a scene claims about its physics, judged on its present state.
struct SceneCheck {
    bool passed = false;
    std::string detail;
};

// One engine capability set up to be watched: a world built from a seed, stepped one frame at a
// time, with a check of what it shows. Plain engine code; whoever shows it draws the world.
class Scene {
public:
    static constexpr float timeStep = 1.0f / 60.0f;
    static constexpr int velocityIterations = 10;
    static constexpr int positionIterations = 8;

    virtual ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // One frame: the scene's own driving, one world step, then what it records.
    void step();
    virtual SceneCheck check() const = 0;
    // What the scene shows beyond the world itself: rays, ropes, water lines, shot paths.
    virtual void drawExtras(ktDebugDraw&) const {}

    ktWorld& world() { return *world_; }
    const ktWorld& world() const { return *world_; }
    int stepCount() const { return steps; }
    float simulatedTime() const { return static_cast<float>(steps) * timeStep; }

    // Where a window looks: the centre of the view and half its width, in world units.
    ktVec2 viewCenter;
    float viewHalfWidth = 25.0f;

protected:
    Scene(uint32_t seed, const ktAABB& bounds, ktVec2 gravity);

    virtual void beforeStep() {}
    virtual void afterStep() {}

    // A body that rotates (allowFreeze, which also fixes rotation, cleared); massless until shapes
    // and setMassFromShapes give it a mass.
    ktBody* addBody(ktVec2 position, float angle = 0.0f);
    // A static box whose top face is the line y = top, from -halfWidth to halfWidth around x = 0.
    ktBody* addGround(float halfWidth, float top = 0.0f);
    // A revolute joint pinning the two bodies together at a world point, at their present angles.
    ktRevoluteJoint* pin(ktBody* body1, ktBody* body2, ktVec2 anchor);
    float random(float lo, float hi);

    // Keeps what the world refers to but does not own (listeners, force generators, particles)
    // alive until after the world is gone.
    template <class T>
    T* keep(std::unique_ptr<T> object) {
        T* raw = object.get();
        kept.push_back(std::shared_ptr<void>(std::move(object)));
        return raw;
    }

private:
    std::vector<std::shared_ptr<void>> kept;  // declared before the world: destroyed after it
    std::unique_ptr<ktWorld> world_;
    std::mt19937 generator;
    int steps = 0;
};

ktShape* addBox(ktBody* body, float halfWidth, float halfHeight, float density, ktVec2 center = {},
                float angle = 0.0f, float friction = 0.6f);
ktAABB boxOf(ktVec2 lower, ktVec2 upper);
ktShape* addCircle(ktBody* body, float radius, float density, ktVec2 center = {}, float friction = 0.6f);

// Counts a window or a runner shows for a world.
struct SceneFigures {
    int bodies = 0;
    int contacts = 0;
    int pairs = 0;
    int proxies = 0;
    int sleeping = 0;
};
SceneFigures figuresOf(const ktWorld& world);
// Bodies that are neither static nor asleep.
int awakeBodies(const ktWorld& world);

// The widest gap between the two anchors of any joint in the world.
float largestJointGap(const ktWorld& world);

// Every body's position, angle and velocities and every fluid particle's position are finite.
bool isFinite(const ktWorld& world);

// printf-style text for a check's detail.
template <class... Args>
std::string printed(const char* format, Args... args) {
    char text[256];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

// The detail behind PASS or FAIL, as the runner and the tests print it.
std::string describe(const SceneCheck& check);

}  // namespace testbed
