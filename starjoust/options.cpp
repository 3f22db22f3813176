/*
 * Turns the command line into an Options value, or throws an OptionError at the first thing it
 * cannot accept. parseOptions splits an argument into a name and perhaps an attached value; two
 * lambdas then fetch the value or refuse one, so both spellings of an option share one path.
 * Options that exclude each other are compared after the loop, so their order on the command line
 * does not matter.
 */
#include "starjoust/options.h"

#include <charconv>
#include <string>
#include <string_view>

namespace starjoust {
namespace {

// from_chars takes no sign or leading space for an unsigned type and reports overflow, so "-1" and
// "4294967296" both fail; "12x" fails because parsing stops before the end.
uint32_t parseSeed(std::string_view text) {
    uint32_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end) {
        throw OptionError("--seed needs a whole number from 0 to 4294967295, not '" + std::string(text) + "'");
    }
    return value;
}

// An empty path stands for an option that was not given, so "--record=" has to be refused here or
// it would pass unnoticed.
std::string parsePath(std::string_view name, std::string_view text) {
    if (text.empty()) {
        throw OptionError("--" + std::string(name) + " needs a file name");
    }
    return std::string(text);
}

}  // namespace

// A seed or --unpaced alone does not count.
bool Options::needsSession() const {
    return !recordPath.empty() || !replayPath.empty() || !dumpFinalPath.empty() || stepped;
}

Options parseOptions(int argc, const char* const argv[]) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (!argument.starts_with("--") || argument == "--") {
            throw OptionError("unexpected argument '" + std::string(argument) + "' (the game takes options only)");
        }
        const std::string_view body = argument.substr(2);
        const size_t equals = body.find('=');
        // Without '=' the position is npos and the name is the whole body. The first '=' splits,
        // so "record=a=b" gives the value "a=b".
        const std::string_view name = body.substr(0, equals);
        std::optional<std::string_view> attached;
        if (equals != std::string_view::npos) {
            attached = body.substr(equals + 1);
        }
        // Taking the next argument moves the loop's own index, so that argument is not read as an
        // option afterwards; call this once per option. Whatever comes next is taken, even if it
        // starts with "--".
        const auto value = [&]() -> std::string_view {
            if (attached) {
                return *attached;
            }
            if (i + 1 >= argc) {
                throw OptionError("--" + std::string(name) + " needs a value");
            }
            return argv[++i];
        };
        // Even an empty attached value, as in "--stepped=", is refused.
        const auto flag = [&](bool& field) {
            if (attached) {
                throw OptionError("--" + std::string(name) + " takes no value");
            }
            field = true;
        };
        if (name == "help") {
            flag(options.help);
        } else if (name == "seed") {
            options.seed = parseSeed(value());
        } else if (name == "record") {
            options.recordPath = parsePath(name, value());
        } else if (name == "replay") {
            options.replayPath = parsePath(name, value());
        } else if (name == "dump-final") {
            options.dumpFinalPath = parsePath(name, value());
        } else if (name == "unpaced") {
            flag(options.unpaced);
        } else if (name == "stepped") {
            flag(options.stepped);
        } else {
            throw OptionError("unknown option '--" + std::string(name) + "' (see --help)");
        }
    }
    // The seed is an optional, so this asks whether one was given, and "--seed 0" conflicts too.
    if (!options.replayPath.empty() && options.seed) {
        throw OptionError("--seed and --replay exclude each other: a recording carries its seed");
    }
    if (!options.replayPath.empty() && !options.recordPath.empty()) {
        throw OptionError("--record and --replay exclude each other");
    }
    if (!options.replayPath.empty() && options.stepped) {
        throw OptionError("--stepped and --replay exclude each other: a replay brings its own keys");
    }
    return options;
}

const char* usageText() {
    return "usage: starjoust [OPTION]...\n"
           "Fly the Yndra (arrow keys) against the computer's Kessar; Delete breaks the Kessar up, Esc quits.\n"
           "\n"
           "  --seed N           draw the asteroid field from seed N (0 to 4294967295) instead of the clock\n"
           "  --record FILE      write the seed and every key event, with its frame number, to FILE\n"
           "  --replay FILE      play a recording back frame by frame; the keyboard then only quits (Esc)\n"
           "  --dump-final FILE  when the match ends, write every body's position, angle and velocities\n"
           "                     to FILE, bit for bit\n"
           "  --unpaced          run frames as fast as the machine allows instead of at most 60 per second\n"
           "  --stepped          advance only as told: each line on standard input is a number of frames\n"
           "                     to run (key events still come from the window); after running them the\n"
           "                     game prints the frame count so far on standard output; the end of\n"
           "                     input ends the match; implies --unpaced\n"
           "  --help             show this text and exit\n";
}

}  // namespace starjoust
