#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace testbed {

// The command line: GNU-style long options.
struct Options {
    bool help = false;
    bool list = false;
    std::string headlessScene;  // run this scene without a window
    std::string scene;          // the window's first scene
    std::optional<int> steps;   // headless: how many; with a screenshot: the frame to capture
    uint32_t seed = 1;
    std::string screenshot;  // PNG path
};

// A command line that cannot be run; what() is the one line to print.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

Options parseOptions(const std::vector<std::string>& args);
std::string usage();

}  // namespace testbed
