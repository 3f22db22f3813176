#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace starjoust {

// A command line the game cannot run with; what() is the one line to show.
class OptionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The command line; without options the game plays the plain match.
struct Options {
    bool help = false;
    std::optional<uint32_t> seed;
    std::string recordPath;
    std::string replayPath;
    std::string dumpFinalPath;
    bool unpaced = false;
    bool stepped = false;

    // Whether the run needs more than the plain match's frame loop.
    bool needsSession() const;
};

// GNU long options, a value either as the next argument or after '='.
Options parseOptions(int argc, const char* const argv[]);

// The text --help prints.
const char* usageText();

}  // namespace starjoust
