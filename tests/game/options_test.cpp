#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "starjoust/options.h"

using starjoust::OptionError;
using starjoust::Options;
using starjoust::parseOptions;

namespace {

Options parse(std::vector<const char*> arguments) {
    arguments.insert(arguments.begin(), "starjoust");
    return parseOptions(static_cast<int>(arguments.size()), arguments.data());
}

}  // namespace

TEST(Options, NoneGivenMeansThePlainMatch) {
    const Options options = parse({});
    EXPECT_FALSE(options.help);
    EXPECT_FALSE(options.unpaced);
}

TEST(Options, FlagsAreRead) {
    EXPECT_TRUE(parse({"--help"}).help);
    EXPECT_TRUE(parse({"--unpaced"}).unpaced);
}

TEST(Options, MistakesAreOneLineErrors) {
    const std::vector<std::vector<const char*>> mistakes = {
        {"--frobnicate"}, {"-h"}, {"help"}, {"--"}, {"--unpaced=yes"}, {"--Help"},
    };
    for (const auto& arguments : mistakes) {
        try {
            parse(arguments);
            ADD_FAILURE() << arguments[0] << " was accepted";
        } catch (const OptionError& error) {
            const std::string message = error.what();
            EXPECT_FALSE(message.empty());
            EXPECT_EQ(message.find('\n'), std::string::npos) << message;
        }
    }
}
