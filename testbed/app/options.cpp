/*
 * Parses the testbed's command line into an Options value and writes the usage text. Each argument
 * is split into an option and an optional inline value, then matched by name; values go through
 * helpers that throw UsageError with the option's name in the message. A repeated option keeps its
 * last value, and conflicts between options are checked once all are read.
 */
#include "testbed/app/options.h"

#include <charconv>

#include "testbed/scenes/sceneList.h"

namespace testbed {
namespace {

template <class T>
T number(const std::string& option, const std::string& text, T lowest) {
    T value{};
    // from_chars skips no spaces, reports overflow as an error and accepts a minus sign only for
    // signed types, so "-1" fails for a seed.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Stopping before the end of the text is an error as well: "12x" parses as 12 but leaves the x
    // behind.
    if (error != std::errc() || end != text.data() + text.size() || value < lowest) {
        throw UsageError(option + " needs a whole number of at least " + std::to_string(lowest) + ", not '" + text + "'");
    }
    return value;
}

// Checking the name while parsing lets later code look the scene up without handling a missing
// one.
std::string knownScene(const std::string& option, const std::string& name) {
    if (findScene(name) == nullptr) {
        throw UsageError(option + ": no scene '" + name + "' (--list names them)");
    }
    return name;
}

}  // namespace

Options parseOptions(const std::vector<std::string>& args) {
    Options options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string option = args[i];
        std::string value;
        bool inlineValue = false;
        // Splits at the first equals sign, so "--seed=7" becomes "--seed" and "7", while
        // "--screenshot=a=b.png" keeps "a=b.png" whole.
        if (const auto eq = option.find('='); option.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = option.substr(eq + 1);
            option.resize(eq);
            inlineValue = true;
        }
        // Call this at most once per option: without an inline value it advances i, so that the
        // loop does not read the value as an option.
        const auto argument = [&]() -> std::string {
            if (inlineValue) {
                return value;
            }
            if (i + 1 >= args.size()) {
                throw UsageError(option + " needs a value");
            }
            return args[++i];
        };
        if (option == "--help") {
            options.help = true;
        } else if (option == "--list") {
            options.list = true;
        } else if (option == "--headless") {
            options.headlessScene = knownScene(option, argument());
        } else if (option == "--scene") {
            options.scene = knownScene(option, argument());
        } else if (option == "--steps") {
            options.steps = number<int>(option, argument(), 1);
        } else if (option == "--seed") {
            options.seed = number<uint32_t>(option, argument(), 0);
        } else if (option == "--screenshot") {
            options.screenshot = argument();
        } else {
            throw UsageError("unknown option '" + args[i] + "' (--help lists the options)");
        }
    }
    // Tested after the loop so that the order of the two options does not matter.
    if (!options.headlessScene.empty() && !options.screenshot.empty()) {
        throw UsageError("--screenshot needs the window: it cannot go with --headless");
    }
    return options;
}

std::string usage() {
    std::string text =
        "Usage: kinetra_testbed [--scene NAME] [--seed N] [--screenshot FILE [--steps N]]\n"
        "       kinetra_testbed --headless NAME [--steps N] [--seed N]\n"
        "\n"
        "Shows the kinetra engine's scenes in a window, or runs one without a window.\n"
        "\n"
        "  --scene NAME       start with this scene (default: the first)\n"
        "  --seed N           build scenes from this seed (default 1)\n"
        "  --headless NAME    run the scene without a window, print its check and figures;\n"
        "                     exit 1 when the check fails\n"
        "  --steps N          steps to run headless (default 3600, one minute); with\n"
        "                     --screenshot, the frame to capture (default 60)\n"
        "  --screenshot FILE  write frame N of the window as a PNG, then exit\n"
        "  --list             name the scenes\n"
        "  --help             show this text\n"
        "\n"
        "Keys: 1-9 and 0 pick the first ten scenes, N / P the next / previous one; Space pauses,\n"
        "S steps once while paused, R resets, M toggles slow motion; overlays: C contacts,\n"
        "B proxy boxes, J joints, O centres of mass, K core shapes; Esc quits. The left mouse\n"
        "button drags a dynamic body.\n"
        "\n"
        "Scenes:\n";
    for (const SceneEntry& entry : sceneList()) {
        // Titles line up in a column 14 characters after the name starts. The subtraction is
        // unsigned, so a scene name must not be longer than 14.
        text += "  " + std::string(entry.name) + std::string(14 - entry.name.size(), ' ') + std::string(entry.title) + "\n";
    }
    return text;
}

}  // namespace testbed
