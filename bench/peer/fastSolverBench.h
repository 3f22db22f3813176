#pragma once

// The fast solver mode side by side with Chipmunk2D on the peer scenes, on one thread and on all, and
// its scaling over threads on a 10 000-body pile (scene 3). only: the one scene to run, or -1 for all;
// threads: the many-thread count, 0 for all the hardware has.
void compareFastSolver(int runs, int only, int threads);

struct SceneLayout;

// Microseconds per step of the fast solver on layout from its start, on threads threads (0: all).
double fastMicrosPerStep(const SceneLayout& layout, int threads, int steps);
