#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "bench/scenes/sceneRandom.h"
#include "bench/scenes/sceneShapes.h"
#include "bench/scenes/wordHash.h"
#include "kinetra/collision/pairwise/ktCollideCircle.h"
#include "kinetra/collision/pairwise/ktCollidePoly.h"
#include "placed_shapes.h"

// The narrow phase over many placements must give exactly the recorded bits: every manifold field the
// routines write (and what they leave alone), so that a faster search or cache that picks another axis,
// reference face, clip point or rounding in any rare case fails here, not only in a whole simulation.
// Placements cover random overlaps, near misses, and shapes resting on each other with small tilts,
// where the reference-face tolerance and the separation climb decide. Floats are drawn by hand from the
// generator so that no standard-library distribution enters the hash.

namespace {

std::unique_ptr<PlacedPolygon> drawPolygon(SceneRandom& draw) {
    constexpr int sides[] = {3, 5, 6, 8};
    const uint32_t kind = draw.below(5);
    const SceneShape shape = kind == 0 ? boxShape(1.0f, draw.uniform(0.2f, 1.5f), draw.uniform(0.2f, 1.5f), 0.5f)
                                       : regularPolygonShape(1.0f, sides[kind - 1], draw.uniform(0.3f, 1.5f), 0.5f);
    return std::make_unique<PlacedPolygon>(ktPolyDef(1.0f, shape.vertices), ktVec2());
}

// How far a shape reaches from its origin along +y when upright (its vertices are centred on the origin).
float topOf(const ktPolygon& p) {
    float top = 0.0f;
    for (const ktVec2& v : p.vertices) {
        top = ktMax(top, v.y);
    }
    return top;
}

void addManifold(WordHash& hash, const ktManifold& m) {
    hash.add(static_cast<uint32_t>(m.pointCount));
    hash.add(m.normal.x);
    hash.add(m.normal.y);
    for (const ktManifoldPoint& mp : m.points) {
        hash.add(mp.localAnchor1.x);
        hash.add(mp.localAnchor1.y);
        hash.add(mp.localAnchor2.x);
        hash.add(mp.localAnchor2.y);
        hash.add(mp.separation);
        hash.add(static_cast<uint32_t>(mp.id.key));
        hash.add(static_cast<uint32_t>(mp.id.incidentEdge));
        hash.add(static_cast<uint32_t>(mp.id.incidentVertex));
        hash.add(static_cast<uint32_t>(mp.id.flipped));
    }
}

// B either anywhere near A, or resting on A's top face with small tilts and a small gap or overlap.
void place(SceneRandom& draw, PlacedPolygon& a, PlacedPolygon& b) {
    if (draw.below(2) == 0) {
        a.moveTo({draw.uniform(-1.0f, 1.0f), draw.uniform(-1.0f, 1.0f)}, draw.uniform(-3.14159265f, 3.14159265f));
        b.moveTo({draw.uniform(-2.0f, 2.0f), draw.uniform(-2.0f, 2.0f)}, draw.uniform(-3.14159265f, 3.14159265f));
        return;
    }
    const float tilt = draw.below(4) == 0 ? 0.0f : 0.05f;
    const float angleA = draw.uniform(-tilt, tilt);
    a.moveTo({draw.uniform(-1.0f, 1.0f), 0.0f}, angleA);
    const float height = topOf(a.shape) + topOf(b.shape) + draw.uniform(-0.03f, 0.01f);
    b.moveTo({a.body.transform.position.x + draw.uniform(-1.5f, 1.5f), height}, angleA + draw.uniform(-tilt, tilt));
}

TEST(NarrowPhaseGolden, PolygonPairsGiveTheRecordedBits) {
    SceneRandom draw(77031u);
    WordHash hash;
    ktManifold m;
    int touching = 0;
    int flipped = 0;
    for (int trial = 0; trial < 20000; ++trial) {
        auto a = drawPolygon(draw);
        auto b = drawPolygon(draw);
        place(draw, *a, *b);
        // The manifold is reused as a contact reuses its own, so what a miss leaves in it counts too.
        collidePolygons(m, &a->shape, &b->shape);
        addManifold(hash, m);
        touching += m.pointCount > 0 ? 1 : 0;
        flipped += m.pointCount > 0 && m.points[0].id.flipped != 0 ? 1 : 0;

        int edge = -1;
        hash.add(findMaxSeparation(edge, &a->shape, a->body.transform, &b->shape, b->body.transform));
        hash.add(static_cast<uint32_t>(edge));
    }
    // About half the placements touch, and B is the reference in a fair share of those.
    EXPECT_GT(touching, 6000);
    EXPECT_LT(touching, 14000);
    EXPECT_GT(flipped, 1000);
    EXPECT_EQ(hash.value(), 0x7f5493ecc2260685ull) << std::hex << hash.value();
}

TEST(NarrowPhaseGolden, PolygonCirclePairsGiveTheRecordedBits) {
    SceneRandom draw(77031u);
    WordHash hash;
    ktManifold m;
    for (int trial = 0; trial < 20000; ++trial) {
        auto polygon = drawPolygon(draw);
        PlacedCircle circle(circleDef(draw.uniform(0.1f, 1.0f)), {});
        polygon->moveTo({draw.uniform(-1.0f, 1.0f), draw.uniform(-1.0f, 1.0f)}, draw.uniform(-3.14159265f, 3.14159265f));
        circle.moveTo({draw.uniform(-2.5f, 2.5f), draw.uniform(-2.5f, 2.5f)});
        collidePolygonAndCircle(m, &polygon->shape, &circle.shape);
        addManifold(hash, m);
    }
    EXPECT_EQ(hash.value(), 0x932f99cf46234e17ull) << std::hex << hash.value();
}

}  // namespace
