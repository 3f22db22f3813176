#pragma once

#include <cstddef>
#include <cstdint>

// Runs the input bytes as a program of engine calls on one world, checking the world's invariants
// after every call. Calls the engine rejects with an exception are fine; a violated invariant is a
// finding and aborts the process.
void runProgram(const uint8_t* data, size_t size);
