#pragma once

#include <vector>

#include "bench/scenes/sceneLayout.h"

struct cpBody;
struct cpShape;
struct cpSpace;

// The layout built in Chipmunk2D: the same bodies in the same order, density-derived masses, sleeping
// off. Chipmunk multiplies the two frictions of a contact where kinetra takes their geometric mean, so each
// shape gets the square root of the layout's friction to give the same contact friction.
class ChipmunkScene {
public:
    ChipmunkScene(const SceneLayout& layout, int iterations);
    ~ChipmunkScene();
    ChipmunkScene(const ChipmunkScene&) = delete;
    ChipmunkScene& operator=(const ChipmunkScene&) = delete;

    void step(float dt);

private:
    cpSpace* space;
    std::vector<cpBody*> bodies;
    std::vector<cpShape*> shapes;
};
