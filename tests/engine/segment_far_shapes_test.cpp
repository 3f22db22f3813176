/*
 * Checks segment casts against shapes placed so far out that squared floats overflow. Both tests
 * take one circle, one box and one edge from the same helper, place each through a ktTransform and
 * call testSegment through the base class. The first demands a miss for short segments near the
 * origin; the second accepts either outcome but checks the numbers that come with a hit.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "kinetra/collision/shapes/ktCircle.h"
#include "kinetra/collision/shapes/ktEdge.h"
#include "kinetra/collision/shapes/ktPolygon.h"

namespace {

std::vector<std::unique_ptr<ktShape>> oneOfEachKind() {
    std::vector<std::unique_ptr<ktShape>> shapes;
    shapes.push_back(std::make_unique<ktCircle>(ktCircleDef(1.0f, 1.0f)));
    ktPolyDef box(1.0f, {});
    box.setAsBox(1.0f, 1.0f);
    shapes.push_back(std::make_unique<ktPolygon>(box));
    shapes.push_back(std::make_unique<ktEdge>(ktVec2(-1.0f, 0.0f), ktVec2(1.0f, 0.0f), ktEdgeDef()));
    return shapes;
}

// Coordinates this large overflow the squares in the segment tests (inf - inf = NaN), which no
// comparison rejects; such a shape must be missed, never hit at a NaN parameter.
TEST(SegmentTest, ShapesFarOutAreMissedByShortSegmentsNearTheOrigin) {
    // 2e19 squared is 4e38, above float's limit of about 3.4e38, while 1.3e19 squared is 1.69e38
    // and still fits, so in the first two positions just one axis overflows.
    const ktVec2 positions[] = {{-1.3e19f, -2e19f}, {2e19f, 1.3e19f}, {-3e38f, 3e38f}};
    const ktSegment segments[] = {
        {{0.0f, 0.0f}, {1.0f, 0.0f}}, {{-5.0f, 3.0f}, {4.0f, -2.0f}}, {{1.0f, 1.0f}, {1.0f, 1.0f}}};
    for (const auto& shape : oneOfEachKind()) {
        for (ktVec2 position : positions) {
            for (float angle : {0.0f, 0.7f}) {
                ktTransform xf;
                xf.set(position, angle);
                for (const ktSegment& segment : segments) {
                    SCOPED_TRACE(testing::Message() << "kind " << static_cast<int>(shape->type) << " at "
                                                    << position.x << ", " << position.y << " angle " << angle);
                    float lambda = -1.0f;
                    ktVec2 normal;
                    EXPECT_EQ(shape->testSegment(xf, lambda, normal, segment, 1.0f), ktSegmentCollide::miss);
                }
            }
        }
    }
}

// A segment aimed at a far shape may hit it, but only at a finite parameter with a finite normal.
TEST(SegmentTest, SegmentsReachingFarShapesReportOnlyFiniteHits) {
    const ktVec2 positions[] = {{-1.3e19f, -2e19f}, {-3e38f, -3e38f}};
    for (const auto& shape : oneOfEachKind()) {
        for (ktVec2 position : positions) {
            ktTransform xf;
            xf.set(position, 0.3f);
            // For -3e38 the doubled end overflows to -inf. In the second segment the 5 is lost to
            // rounding, since floats near 2e19 lie about 2e12 apart, so its ends coincide and it
            // has no length.
            const ktSegment segments[] = {{{0.0f, 0.0f}, 2.0f * position}, {position + ktVec2(0.0f, 5.0f), position}};
            for (const ktSegment& segment : segments) {
                SCOPED_TRACE(testing::Message() << "kind " << static_cast<int>(shape->type) << " at " << position.x);
                float lambda = 0.0f;
                ktVec2 normal;
                if (shape->testSegment(xf, lambda, normal, segment, 1.0f) == ktSegmentCollide::hit) {
                    EXPECT_TRUE(std::isfinite(lambda) && lambda >= 0.0f && lambda <= 1.0f) << lambda;
                    EXPECT_TRUE(std::isfinite(normal.x) && std::isfinite(normal.y));
                }
            }
        }
    }
}

}  // namespace
