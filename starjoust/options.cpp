#include "starjoust/options.h"

#include <optional>
#include <string>
#include <string_view>

namespace starjoust {

Options parseOptions(int argc, const char* const argv[]) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (!argument.starts_with("--") || argument == "--") {
            throw OptionError("unexpected argument '" + std::string(argument) + "' (the game takes options only)");
        }
        const std::string_view body = argument.substr(2);
        const size_t equals = body.find('=');
        const std::string_view name = body.substr(0, equals);
        std::optional<std::string_view> attached;
        if (equals != std::string_view::npos) {
            attached = body.substr(equals + 1);
        }
        const auto flag = [&](bool& field) {
            if (attached) {
                throw OptionError("--" + std::string(name) + " takes no value");
            }
            field = true;
        };
        if (name == "help") {
            flag(options.help);
        } else if (name == "unpaced") {
            flag(options.unpaced);
        } else {
            throw OptionError("unknown option '--" + std::string(name) + "' (see --help)");
        }
    }
    return options;
}

const char* usageText() {
    return "usage: starjoust [OPTION]...\n"
           "Fly the Yndra (arrow keys) against the computer's Kessar; Delete breaks the Kessar up, Esc quits.\n"
           "\n"
           "  --unpaced          run frames as fast as the machine allows instead of at most 60 per second\n"
           "  --help             show this text and exit\n";
}

}  // namespace starjoust
