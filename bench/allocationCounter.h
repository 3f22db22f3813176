#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>

// Allocations made through any form of the global operator new since the program started. The bench
// replaces the global operators so that a step which allocates shows up in the figures.
uint64_t allocationCount();

// Adds the allocations made during its lifetime to a running total, so that only the timed part of an
// iteration is counted.
class AllocationScope {
public:
    explicit AllocationScope(uint64_t& total) : total(total), start(allocationCount()) {}
    ~AllocationScope() { total += allocationCount() - start; }
    AllocationScope(const AllocationScope&) = delete;
    AllocationScope& operator=(const AllocationScope&) = delete;

private:
    uint64_t& total;
    uint64_t start;
};

// The counter allocs/step: the allocations of the timed steps divided by their number.
void reportAllocations(benchmark::State& state, uint64_t allocations);
