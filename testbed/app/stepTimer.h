#pragma once

#include <chrono>
#include <string>

#include "testbed/scenes/scene.h"

namespace testbed {

// Wall time of world steps: the last one and the mean of all.
class StepTimer {
public:
    template <class Step>
    void time(Step&& step) {
        const auto start = std::chrono::steady_clock::now();
        step();
        lastMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        totalMs += lastMs;
        ++count;
    }
    double last() const { return lastMs; }
    double mean() const { return count > 0 ? totalMs / count : 0.0; }

private:
    double lastMs = 0.0;
    double totalMs = 0.0;
    long count = 0;
};

// "step 0.41 ms (mean 0.39), bodies 56, contacts 120, pairs 130, proxies 56, sleeping 0"
std::string figureLine(const StepTimer& timer, const SceneFigures& figures);

}  // namespace testbed
