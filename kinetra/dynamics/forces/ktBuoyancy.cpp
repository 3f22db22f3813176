#include "kinetra/dynamics/forces/ktBuoyancy.h"

#include <cmath>

#include "kinetra/collision/shapes/ktCircle.h"
#include "kinetra/collision/shapes/ktShape.h"
#include "kinetra/dynamics/ktBody.h"
#include "kinetra/ktWorld.h"

namespace {

// Area and area-weighted centroid of the fluid-filled part of the shapes seen so far.
struct Submersion {
    float area = 0.0f;
    ktVec2 centroidSum;

    void addTriangle(const ktVec2& a, const ktVec2& b, const ktVec2& c) {
        float triangleArea = std::fabs(cross(b - a, c - a)) / 2.0f;
        if (triangleArea <= 1e-5f) {
            return;
        }
        ktVec2 sum = a + b + c;
        centroidSum += triangleArea * ktVec2(sum.x / 3.0f, sum.y / 3.0f);
        area += triangleArea;
    }
};

// Where the edge from p to q crosses the line y = level.
ktVec2 crossing(const ktVec2& p, const ktVec2& q, float level) {
    float dp = p.y - level;
    float dq = q.y - level;
    return p + (dp / (dp - dq)) * (q - p);
}

// Adds the part of the triangle below y = level: the whole of it, one corner's small triangle, or the
// quadrilateral left by one corner above, split in two.
void clipTriangle(Submersion& sub, const ktTri2& tri, float level) {
    const ktVec2* corners[3] = {&tri.a, &tri.b, &tri.c};
    int below = 0;
    for (const ktVec2* p : corners) {
        below += p->y < level ? 1 : 0;
    }
    if (below == 0) {
        return;
    }
    if (below == 3) {
        sub.addTriangle(tri.a, tri.b, tri.c);
        return;
    }
    // Rotate the corners so that p is the one on its own side and q, r follow it.
    int lone = 0;
    for (int i = 0; i < 3; ++i) {
        bool isBelow = corners[i]->y < level;
        if (isBelow == (below == 1)) {
            lone = i;
        }
    }
    const ktVec2& p = *corners[lone];
    const ktVec2& q = *corners[(lone + 1) % 3];
    const ktVec2& r = *corners[(lone + 2) % 3];
    ktVec2 pq = crossing(p, q, level);
    ktVec2 pr = crossing(p, r, level);
    if (below == 1) {
        sub.addTriangle(p, pq, pr);
    } else {
        sub.addTriangle(q, r, pr);
        sub.addTriangle(q, pr, pq);
    }
}

}  // namespace

void ktBuoyancy::evaluate() {
    float totalArea = 0.0f;
    Submersion sub;
    float minX = maxFloat;
    float maxX = -maxFloat;

    for (ktShape* s = body->shapeList; s != nullptr; s = s->next) {
        if (s->type == ktShapeType::polygon) {
            s->triangulate();
        }
        totalArea += s->area;
        ktVec2 wc = s->worldCenter();

        // The current box decides, as only circles keep a stored one.
        ktAABB box;
        s->computeAABB(box, body->transform);
        if (box.lower.y > surfaceLevel) {
            continue;
        }

        if (box.upper.y <= surfaceLevel) {
            sub.centroidSum += s->area * wc;
            sub.area += s->area;
        } else if (s->type == ktShapeType::circle) {
            float r = static_cast<const ktCircle*>(s)->radius;
            float h = box.upper.y - surfaceLevel;
            if (2.0f * r - h <= floatEpsilon) {
                continue;
            }
            float halfChord = std::sqrt(2.0f * r * h - h * h);
            float cap = r * r * std::acos((r - h) / r) - (r - h) * halfChord;
            float a = s->area - cap;
            // The segment below the chord has its first moment about the centre at -(2/3) * halfChord^3,
            // which puts the lift at the true centroid of the wet part.
            sub.centroidSum.x += a * wc.x;
            sub.centroidSum.y += a * wc.y - 2.0f / 3.0f * halfChord * halfChord * halfChord;
            sub.area += a;
        } else {
            for (const ktTri2& tri : s->triangles) {
                clipTriangle(sub, tri, surfaceLevel);
            }
        }
        minX = ktMin(minX, box.lower.x);
        maxX = ktMax(maxX, box.upper.x);
    }

    if (sub.area <= floatEpsilon) {
        return;
    }

    ktVec2 g = body->world->gravity;
    float lift = density * sub.area * g.y;
    // A polygon's area stays 0 until its mass is computed; with no known area there is no share of the mass.
    float submergedMass = totalArea > 0.0f ? body->mass * sub.area / totalArea : 0.0f;

    ktVec2 c = ktVec2(sub.centroidSum.x / sub.area, sub.centroidSum.y / sub.area) - body->position();
    ktVec2 vel = body->linearVelocity;
    float w = body->angularVelocity;
    ktVec2 vAt(vel.x - w * c.y, vel.y + w * c.x);

    ktVec2 f = (velocity - vAt) * linearDrag * submergedMass + liftDirection * lift;
    body->force += f;
    float width = maxX - minX;
    body->torque += cross(c, f) - width * width * submergedMass * angularDrag * w;
}
