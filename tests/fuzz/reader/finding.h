#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

// A violated invariant: the input is a finding. Aborting lets libFuzzer keep the input and makes a
// replayed corpus file fail its test.
[[noreturn]] inline void reportFinding(const std::string& what) {
    std::fprintf(stderr, "fuzz finding: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}
