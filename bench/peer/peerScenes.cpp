/*
 * Lists the scenes of the comparison and steps a kinetra world in turn with a Chipmunk copy of its
 * layout.
 */
#include "bench/peer/peerScenes.h"

#include "bench/peer/chipmunkScene.h"
#include "kinetra/ktWorld.h"

// A scene's position here is the index callers select it by.
std::vector<PeerScene> peerScenes() {
    return {{"pyramid 210 boxes", pyramidLayout(peerFriction)},
            {"circles 500 in a box", circleBoxLayout(peerFriction)},
            {"mixed 1000 shapes", mixedLayout(mixedShapeCount, peerFriction)}};
}

// Pass a world not yet stepped, since Chipmunk's copy starts at the layout's beginning.
AlternatingTimes compareWithChipmunk(ktWorld& world, const SceneLayout& layout, int steps) {
    ChipmunkScene peer(layout, chipmunkIterations);
    return timeAlternating([&] { world.step(peerTimeStep, peerVelocityIterations, peerPositionIterations); },
                           [&] { peer.step(peerTimeStep); }, steps, peerBlockSteps);
}
