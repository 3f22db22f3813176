#pragma once

// How a world solves its islands' contacts. exact visits constraints one after another in island
// order; fast colours them into independent groups and solves each group in SIMD batches over a
// thread pool: results differ from exact (the order of the impulses does) but do not depend on the
// thread count or on the instruction set.
enum class ktSolverMode { exact, fast };
