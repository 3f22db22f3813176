#pragma once

// Engine-wide settings: tolerances, capacities and limits read by every physics module.

inline constexpr float floatEpsilon = 1.1920929e-07f;
inline constexpr float maxFloat = 3.4028235e38f;

inline constexpr float fluidRestDensity = 100.0f;
inline constexpr float fluidStiffness = 0.1f;
inline constexpr int maxProxies = 1024;
inline constexpr int maxPairs = 8192;
inline constexpr float linearSlop = 0.005f;
inline constexpr double angularSlop = 0.034906585039886591;  // 2 degrees
inline constexpr float toiSlop = 0.04f;
inline constexpr int maxToiContactsPerIsland = 32;
inline constexpr int maxToiJointsPerIsland = 32;
inline constexpr float velocityThreshold = 1.0f;
inline constexpr float maxLinearCorrection = 0.2f;
inline constexpr double maxAngularCorrection = 0.13962634015954636;  // 8 degrees
inline constexpr float maxLinearVelocity = 200.0f;
inline constexpr float maxLinearVelocitySquared = 40000.0f;
inline constexpr float maxAngularVelocity = 250.0f;
inline constexpr float maxAngularVelocitySquared = 62500.0f;
inline constexpr float contactBaumgarte = 0.2f;
inline constexpr float timeToSleep = 0.5f;
inline constexpr float linearSleepTolerance = 0.01f;
// 2/180 without a factor pi: a deliberately tighter rest rate than 2 degrees per second.
inline constexpr float angularSleepTolerance = 2.0f / 180.0f;

// No proxy / no pair: the largest 32-bit signed integer.
inline constexpr int nullProxy = 2147483647;
inline constexpr int nullPair = 2147483647;
