#pragma once

#include <cstdint>

// Lanes per batch. Fixed for every instruction set, so that the grouping, and with it every result,
// is the same whichever kernel runs.
inline constexpr int batchWidth = 8;

// One point of up to batchWidth contact constraints, one lane each.
struct alignas(32) ktBatchPoint {
    float r1x[batchWidth], r1y[batchWidth], r2x[batchWidth], r2y[batchWidth];
    float normalMass[batchWidth], tangentMass[batchWidth], velocityBias[batchWidth];
    float normalImpulse[batchWidth], tangentImpulse[batchWidth];
    // Position pass: anchors relative to the centres of mass in body axes, the manifold's separation,
    // the mass-independent effective mass.
    float arm1x[batchWidth], arm1y[batchWidth], arm2x[batchWidth], arm2y[batchWidth];
    float separation[batchWidth], equalizedMass[batchWidth];
    // All ones for a lane that uses this point, zero otherwise (as float bits for the masks).
    uint32_t active[batchWidth];
};

// Contact constraints of one colour that share no body that moves; padding lanes have zero masses
// and point at the island's spare slot.
struct alignas(32) ktContactBatch {
    // Every array is one vector wide, so each stays aligned for the kernels' loads.
    int body1[batchWidth], body2[batchWidth];
    float nx[batchWidth], ny[batchWidth], friction[batchWidth];
    float m1[batchWidth], i1[batchWidth], m2[batchWidth], i2[batchWidth];
    float e1[batchWidth], f1[batchWidth], e2[batchWidth], f2[batchWidth];
    // Two-point normal block and its inverse (bRowColumn); twoPoints is all ones where it is used.
    float k11[batchWidth], k12[batchWidth], k22[batchWidth];
    float b11[batchWidth], b12[batchWidth], b21[batchWidth], b22[batchWidth];
    uint32_t twoPoints[batchWidth];
    ktBatchPoint points[2];
    // Static bodies are read, never written: several lanes (and threads) may share one.
    uint8_t writes1[batchWidth], writes2[batchWidth];
};

// A body's velocity as the passes read it; one slot per island body.
struct alignas(16) ktSlotVelocity {
    float vx = 0.0f, vy = 0.0f, w = 0.0f, unused = 0.0f;
};

// A body's centre, angle and the angle's cosine and sine, kept in step during the position passes.
struct alignas(32) ktSlotPosition {
    float cx = 0.0f, cy = 0.0f, angle = 0.0f, c = 1.0f, s = 0.0f, unused[3] = {};
};
