#pragma once

#include <functional>
#include <vector>

// Steps two simulations of the same scene side by side, timing blocks of steps of each in turn, so that
// both see the same phases of the scene and the same load of a shared machine.
struct AlternatingTimes {
    double firstSeconds = 0.0;
    double secondSeconds = 0.0;
    int steps = 0;
    double firstMicrosPerStep() const { return 1e6 * firstSeconds / steps; }
    double secondMicrosPerStep() const { return 1e6 * secondSeconds / steps; }
    double ratio() const { return firstSeconds / secondSeconds; }
    // The median over the pairs of adjacent blocks of first/second: a burst of load from other processes
    // lands on few pairs and moves the median little.
    double medianBlockRatio() const;

    std::vector<double> blockRatios;
};

AlternatingTimes timeAlternating(const std::function<void()>& first, const std::function<void()>& second, int steps,
                                 int blockSteps);
