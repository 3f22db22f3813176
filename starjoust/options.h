#pragma once

#include <stdexcept>

namespace starjoust {

// A command line the game cannot run with; what() is the one line to show.
class OptionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The command line; without options the game plays the plain match.
struct Options {
    bool help = false;
    bool unpaced = false;
};

// GNU long options, a value either as the next argument or after '='.
Options parseOptions(int argc, const char* const argv[]);

// The text --help prints.
const char* usageText();

}  // namespace starjoust
