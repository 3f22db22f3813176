#pragma once

// The passes written once over a lane type V (V::width floats): arithmetic, max/min with the scalar
// ktMax/ktMin semantics, comparisons giving masks, select, and loads and stores of four-float rows
// through a transpose. Included only by the files that instantiate it for one instruction set. Every
// operation is per lane and without contraction, so each lane computes what a scalar loop would,
// whichever width runs it.

#include <cstddef>

#include "kinetra/common/ktConstants.h"
#include "kinetra/common/ktMath.h"
#include "kinetra/dynamics/solver/ktContactBatch.h"

namespace ktLanes {

template <class V>
struct Velocities {
    V vx1, vy1, w1, vx2, vy2, w2;
};

// Each slot is four floats (or two groups of four) at an aligned address, so a body's values come
// and go as one vector each, turned into lanes by a transpose instead of a float at a time.
static_assert(sizeof(ktSlotVelocity) == 4 * sizeof(float) && alignof(ktSlotVelocity) == 16);
static_assert(offsetof(ktSlotPosition, s) == 4 * sizeof(float) && alignof(ktSlotPosition) == 32);
template <class V>
void gatherBodies(const ktSlotVelocity* slots, const int* ids, V& vx, V& vy, V& w) {
    const float* rows[V::width];
    for (int l = 0; l < V::width; ++l) {
        rows[l] = &slots[ids[l]].vx;
    }
    V unused;
    V::loadTransposed(rows, vx, vy, w, unused);
}

// Lanes whose writes flag is clear are left alone: their body is static (shared by other lanes and
// threads) or the lane is padding.
template <class V>
void scatterBodies(const V& vx, const V& vy, const V& w, const int* ids, const uint8_t* writes, ktSlotVelocity* slots) {
    float* rows[V::width];
    for (int l = 0; l < V::width; ++l) {
        rows[l] = writes[l] != 0 ? &slots[ids[l]].vx : nullptr;
    }
    V::storeTransposed(vx, vy, w, V(0.0f), rows);
}

template <class V>
Velocities<V> gather(const ktContactBatch& b, int lane, const ktSlotVelocity* slots) {
    Velocities<V> v;
    gatherBodies(slots, b.body1 + lane, v.vx1, v.vy1, v.w1);
    gatherBodies(slots, b.body2 + lane, v.vx2, v.vy2, v.w2);
    return v;
}

template <class V>
void scatter(const ktContactBatch& b, int lane, const Velocities<V>& v, ktSlotVelocity* slots) {
    scatterBodies(v.vx1, v.vy1, v.w1, b.body1 + lane, b.writes1 + lane, slots);
    scatterBodies(v.vx2, v.vy2, v.w2, b.body2 + lane, b.writes2 + lane, slots);
}

// The batch's per-lane constants for one half (or all) of its lanes.
template <class V>
struct Common {
    Common(const ktContactBatch& b, int lane)
        : nx(V::load(b.nx + lane)), ny(V::load(b.ny + lane)), m1(V::load(b.m1 + lane)), i1(V::load(b.i1 + lane)),
          m2(V::load(b.m2 + lane)), i2(V::load(b.i2 + lane)) {}
    V nx, ny, m1, i1, m2, i2;
};

template <class V>
struct Arms {
    Arms(const ktBatchPoint& p, int lane)
        : r1x(V::load(p.r1x + lane)), r1y(V::load(p.r1y + lane)), r2x(V::load(p.r2x + lane)),
          r2y(V::load(p.r2y + lane)) {}
    V r1x, r1y, r2x, r2y;
};

// Velocity of body 2 relative to body 1 at the point, as ktVec2 arithmetic orders it.
template <class V>
void relativeVelocity(const Velocities<V>& v, const Arms<V>& a, V& dvx, V& dvy) {
    // cross(w, r) = (-w * r.y, w * r.x)
    dvx = v.vx2 + (-v.w2 * a.r2y) - v.vx1 - (-v.w1 * a.r1y);
    dvy = v.vy2 + v.w2 * a.r2x - v.vy1 - v.w1 * a.r1x;
}

// The points the batch's lanes use: the second only where some lane holds a two-point manifold.
// Decided for the whole batch, never per vector, so every instruction set skips the same work. A
// template on V although V is unused: each instruction set's file then gets its own copy, where one
// inline function could be taken from the AVX2 file and run on a processor without it.
template <class V>
int pointsUsed(const ktContactBatch& b) {
    uint32_t any = 0;
    for (int l = 0; l < batchWidth; ++l) {
        any |= b.points[1].active[l];
    }
    return any != 0 ? 2 : 1;
}

template <class V>
void applyImpulse(Velocities<V>& v, const Common<V>& c, const Arms<V>& a, V px, V py) {
    v.vx1 = v.vx1 - c.m1 * px;
    v.vy1 = v.vy1 - c.m1 * py;
    v.w1 = v.w1 - c.i1 * (a.r1x * py - a.r1y * px);
    v.vx2 = v.vx2 + c.m2 * px;
    v.vy2 = v.vy2 + c.m2 * py;
    v.w2 = v.w2 + c.i2 * (a.r2x * py - a.r2y * px);
}

template <class V>
void warmStart(ktContactBatch* batches, int first, int last, ktSlotVelocity* slots) {
    for (int k = first; k < last; ++k) {
        ktContactBatch& b = batches[k];
        const int used = pointsUsed<V>(b);
        for (int lane = 0; lane < batchWidth; lane += V::width) {
            const Common<V> c(b, lane);
            Velocities<V> v = gather<V>(b, lane, slots);
            const V tx = c.ny;
            const V ty = -c.nx;
            for (int j = 0; j < used; ++j) {
                const ktBatchPoint& p = b.points[j];
                const Arms<V> a(p, lane);
                const V active = V::loadMask(p.active + lane);
                const V normalImpulse = V::load(p.normalImpulse + lane);
                const V tangentImpulse = V::load(p.tangentImpulse + lane);
                const V px = normalImpulse * c.nx + tangentImpulse * tx;
                const V py = normalImpulse * c.ny + tangentImpulse * ty;
                applyImpulse(v, c, a, V::select(active, px, V(0.0f)), V::select(active, py, V(0.0f)));
            }
            scatter(b, lane, v, slots);
        }
    }
}

template <class V>
void solveNormalSingle(const Common<V>& c, const ktBatchPoint& p, int lane, const Velocities<V>& in,
                       Velocities<V>& out, V& impulse) {
    const Arms<V> a(p, lane);
    V dvx, dvy;
    relativeVelocity(in, a, dvx, dvy);
    const V vn = dvx * c.nx + dvy * c.ny;
    const V old = V::load(p.normalImpulse + lane);
    V lambda = -V::load(p.normalMass + lane) * (vn - V::load(p.velocityBias + lane));
    impulse = max(old + lambda, V(0.0f));
    lambda = impulse - old;
    out = in;
    applyImpulse(out, c, a, lambda * c.nx, lambda * c.ny);
}

// Both normal impulses of a two-point manifold by the first complementarity case that holds.
template <class V>
void solveNormalBlock(const ktContactBatch& bt, const Common<V>& c, int lane, const Velocities<V>& in,
                      Velocities<V>& out, V& impulseA, V& impulseB) {
    const ktBatchPoint& pa = bt.points[0];
    const ktBatchPoint& pb = bt.points[1];
    const Arms<V> aa(pa, lane);
    const Arms<V> ab(pb, lane);
    const V ax = V::load(pa.normalImpulse + lane);
    const V ay = V::load(pb.normalImpulse + lane);
    V dvx, dvy;
    relativeVelocity(in, aa, dvx, dvy);
    const V vn1 = dvx * c.nx + dvy * c.ny;
    relativeVelocity(in, ab, dvx, dvy);
    const V vn2 = dvx * c.nx + dvy * c.ny;
    const V k11 = V::load(bt.k11 + lane), k12 = V::load(bt.k12 + lane), k22 = V::load(bt.k22 + lane);
    const V bx = (vn1 - V::load(pa.velocityBias + lane)) - (k11 * ax + k12 * ay);
    const V by = (vn2 - V::load(pb.velocityBias + lane)) - (k12 * ax + k22 * ay);
    const V zero(0.0f);

    const V x1x = -(V::load(bt.b11 + lane) * bx + V::load(bt.b12 + lane) * by);
    const V x1y = -(V::load(bt.b21 + lane) * bx + V::load(bt.b22 + lane) * by);
    const V ok1 = (x1x >= zero) & (x1y >= zero);
    const V x2x = -V::load(pa.normalMass + lane) * bx;
    const V ok2 = (x2x >= zero) & (k12 * x2x + by >= zero);
    const V x3y = -V::load(pb.normalMass + lane) * by;
    const V ok3 = (x3y >= zero) & (k12 * x3y + bx >= zero);
    const V ok4 = (bx >= zero) & (by >= zero);

    // The first case that holds wins; when none does, nothing changes.
    const V xx = V::select(ok1, x1x, V::select(ok2, x2x, V::select(ok3 | ok4, zero, ax)));
    const V xy = V::select(ok1, x1y, V::select(ok2, zero, V::select(ok3, x3y, V::select(ok4, zero, ay))));

    const V dx = xx - ax;
    const V dy = xy - ay;
    const V p1x = dx * c.nx, p1y = dx * c.ny;
    const V p2x = dy * c.nx, p2y = dy * c.ny;
    out = in;
    out.vx1 = in.vx1 - c.m1 * (p1x + p2x);
    out.vy1 = in.vy1 - c.m1 * (p1y + p2y);
    out.w1 = in.w1 - c.i1 * ((aa.r1x * p1y - aa.r1y * p1x) + (ab.r1x * p2y - ab.r1y * p2x));
    out.vx2 = in.vx2 + c.m2 * (p1x + p2x);
    out.vy2 = in.vy2 + c.m2 * (p1y + p2y);
    out.w2 = in.w2 + c.i2 * ((aa.r2x * p1y - aa.r2y * p1x) + (ab.r2x * p2y - ab.r2y * p2x));
    // A lane where no case holds keeps its velocities exactly.
    const V any = ok1 | ok2 | ok3 | ok4;
    out.vx1 = V::select(any, out.vx1, in.vx1);
    out.vy1 = V::select(any, out.vy1, in.vy1);
    out.w1 = V::select(any, out.w1, in.w1);
    out.vx2 = V::select(any, out.vx2, in.vx2);
    out.vy2 = V::select(any, out.vy2, in.vy2);
    out.w2 = V::select(any, out.w2, in.w2);
    impulseA = xx;
    impulseB = xy;
}

template <class V>
Velocities<V> blend(const V& mask, const Velocities<V>& a, const Velocities<V>& b) {
    return {V::select(mask, a.vx1, b.vx1), V::select(mask, a.vy1, b.vy1), V::select(mask, a.w1, b.w1),
            V::select(mask, a.vx2, b.vx2), V::select(mask, a.vy2, b.vy2), V::select(mask, a.w2, b.w2)};
}

template <class V>
void solveVelocity(ktContactBatch* batches, int first, int last, ktSlotVelocity* slots) {
    for (int k = first; k < last; ++k) {
        ktContactBatch& b = batches[k];
        const int used = pointsUsed<V>(b);
        for (int lane = 0; lane < batchWidth; lane += V::width) {
            const Common<V> c(b, lane);
            const Velocities<V> in = gather<V>(b, lane, slots);
            const V twoPoints = V::loadMask(b.twoPoints + lane);
            const V onePoint = V::loadMask(b.points[0].active + lane) & ~twoPoints;

            // Batches are filled with two-point manifolds first, so most hold one kind only and skip
            // the other kind's solve.
            Velocities<V> v = in;
            const V oldA = V::load(b.points[0].normalImpulse + lane);
            const V oldB = V::load(b.points[1].normalImpulse + lane);
            V impulseA = oldA;
            V impulseB = oldB;
            if (onePoint.anyLane()) {
                Velocities<V> single;
                V singleImpulse;
                solveNormalSingle(c, b.points[0], lane, in, single, singleImpulse);
                v = blend(onePoint, single, v);
                impulseA = V::select(onePoint, singleImpulse, impulseA);
            }
            if (twoPoints.anyLane()) {
                Velocities<V> block;
                V blockA, blockB;
                solveNormalBlock(b, c, lane, in, block, blockA, blockB);
                v = blend(twoPoints, block, v);
                impulseA = V::select(twoPoints, blockA, impulseA);
                impulseB = V::select(twoPoints, blockB, impulseB);
            }
            impulseA.store(b.points[0].normalImpulse + lane);
            impulseB.store(b.points[1].normalImpulse + lane);

            const V friction = V::load(b.friction + lane);
            const V tx = c.ny;
            const V ty = -c.nx;
            for (int j = 0; j < used; ++j) {
                ktBatchPoint& p = b.points[j];
                const Arms<V> a(p, lane);
                const V active = V::loadMask(p.active + lane);
                const V maxFriction = friction * V::load(p.normalImpulse + lane);
                V dvx, dvy;
                relativeVelocity(v, a, dvx, dvy);
                const V vt = dvx * tx + dvy * ty;
                const V old = V::load(p.tangentImpulse + lane);
                V lambda = -V::load(p.tangentMass + lane) * vt;
                const V impulse = max(-maxFriction, min(old + lambda, maxFriction));
                lambda = V::select(active, impulse - old, V(0.0f));
                const Velocities<V> applied = [&] {
                    Velocities<V> w = v;
                    applyImpulse(w, c, a, lambda * tx, lambda * ty);
                    return w;
                }();
                v = blend(active, applied, v);
                V::select(active, impulse, old).store(p.tangentImpulse + lane);
            }
            scatter(b, lane, v, slots);
        }
    }
}

template <class V>
struct Poses {
    V cx, cy, angle, c, s;
};

template <class V>
Poses<V> gatherPoses(const ktSlotPosition* slots, const int* ids) {
    const float* first[V::width];
    const float* second[V::width];
    for (int l = 0; l < V::width; ++l) {
        first[l] = &slots[ids[l]].cx;
        second[l] = &slots[ids[l]].s;
    }
    Poses<V> p;
    V unused;
    V::loadTransposed(first, p.cx, p.cy, p.angle, p.c);
    V::loadTransposed(second, p.s, unused, unused, unused);
    return p;
}

template <class V>
void scatterPoses(const Poses<V>& p, const int* ids, const uint8_t* writes, ktSlotPosition* slots) {
    float* first[V::width];
    float* second[V::width];
    for (int l = 0; l < V::width; ++l) {
        first[l] = writes[l] != 0 ? &slots[ids[l]].cx : nullptr;
        second[l] = writes[l] != 0 ? &slots[ids[l]].s : nullptr;
    }
    V::storeTransposed(p.cx, p.cy, p.angle, p.c, first);
    const V zero(0.0f);
    V::storeTransposed(p.s, zero, zero, zero, second);
}

// Turns the cosine and sine to a new angle. A series to the seventh order in the change: the
// corrections of one point stay far below a radian, and the bodies' transforms are rebuilt from their
// angles with the library's sine and cosine once the passes end. A light body with long arms and
// little inertia can turn a radian or more in one correction, where the series no longer keeps the
// rotation a rotation and the arms grow without end; such lanes take the sine and cosine outright.
template <class V>
void turn(Poses<V>& p, V angle) {
    const V delta = angle - p.angle;
    const V d2 = delta * delta;
    const V cd = V(1.0f) - d2 * V(0.5f) * (V(1.0f) - d2 * V(1.0f / 12.0f) * (V(1.0f) - d2 * V(1.0f / 30.0f)));
    const V sd = delta * (V(1.0f) - d2 * V(1.0f / 6.0f) * (V(1.0f) - d2 * V(1.0f / 20.0f) * (V(1.0f) - d2 * V(1.0f / 42.0f))));
    V c = p.c * cd - p.s * sd;
    V s = p.s * cd + p.c * sd;
    const V far = d2 >= V(1.0f);
    if (far.anyLane()) {
        alignas(32) float angles[V::width];
        alignas(32) float cosines[V::width];
        alignas(32) float sines[V::width];
        angle.store(angles);
        for (int l = 0; l < V::width; ++l) {
            const ktMat2x2 rotation = ktMat2x2::fromAngle(angles[l]);
            cosines[l] = rotation.col1.x;
            sines[l] = rotation.col1.y;
        }
        c = V::select(far, V::load(cosines), c);
        s = V::select(far, V::load(sines), s);
    }
    p.c = c;
    p.s = s;
    p.angle = angle;
}

template <class V>
float solvePosition(ktContactBatch* batches, int first, int last, ktSlotPosition* slots, float baumgarte) {
    V minSeparation(0.0f);
    const V zero(0.0f);
    for (int k = first; k < last; ++k) {
        ktContactBatch& b = batches[k];
        const int used = pointsUsed<V>(b);
        for (int lane = 0; lane < batchWidth; lane += V::width) {
            const V nx = V::load(b.nx + lane), ny = V::load(b.ny + lane);
            const V e1 = V::load(b.e1 + lane), f1 = V::load(b.f1 + lane);
            const V e2 = V::load(b.e2 + lane), f2 = V::load(b.f2 + lane);
            Poses<V> p1 = gatherPoses<V>(slots, b.body1 + lane);
            Poses<V> p2 = gatherPoses<V>(slots, b.body2 + lane);
            for (int j = 0; j < used; ++j) {
                const ktBatchPoint& p = b.points[j];
                const V active = V::loadMask(p.active + lane);
                const V l1x = V::load(p.arm1x + lane), l1y = V::load(p.arm1y + lane);
                const V l2x = V::load(p.arm2x + lane), l2y = V::load(p.arm2y + lane);
                const V r1x = p1.c * l1x + (-p1.s) * l1y, r1y = p1.s * l1x + p1.c * l1y;
                const V r2x = p2.c * l2x + (-p2.s) * l2y, r2y = p2.s * l2x + p2.c * l2y;
                const V dx = (p2.cx + r2x) - (p1.cx + r1x);
                const V dy = (p2.cy + r2y) - (p1.cy + r1y);
                const V separation = (dx * nx + dy * ny) + V::load(p.separation + lane);
                minSeparation = min(minSeparation, V::select(active, separation, zero));

                const V correction = max(V(-maxLinearCorrection), min(separation + V(linearSlop), zero));
                const V impulse = V::select(active, -V::load(p.equalizedMass + lane) * V(baumgarte) * correction, zero);
                const V pushX = impulse * nx, pushY = impulse * ny;

                p1.cx = p1.cx - e1 * pushX;
                p1.cy = p1.cy - e1 * pushY;
                turn(p1, p1.angle - f1 * (r1x * pushY - r1y * pushX));
                p2.cx = p2.cx + e2 * pushX;
                p2.cy = p2.cy + e2 * pushY;
                turn(p2, p2.angle + f2 * (r2x * pushY - r2y * pushX));
            }
            scatterPoses(p1, b.body1 + lane, b.writes1 + lane, slots);
            scatterPoses(p2, b.body2 + lane, b.writes2 + lane, slots);
        }
    }
    return minSeparation.minLane();
}

}  // namespace ktLanes
