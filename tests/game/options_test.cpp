/*
 * Runs command lines through parseOptions and checks the resulting Options or the OptionError
 * thrown. Each test goes through a helper that supplies the program name, so the lists hold just
 * the user's arguments.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "starjoust/options.h"

using starjoust::OptionError;
using starjoust::Options;
using starjoust::parseOptions;

namespace {

// Takes the list by value so that it can put the program name in front, where main's argv has it.
// Unlike a real argv there is no null pointer after the last entry, so the parser has to go by the
// count.
Options parse(std::vector<const char*> arguments) {
    arguments.insert(arguments.begin(), "starjoust");
    return parseOptions(static_cast<int>(arguments.size()), arguments.data());
}

}  // namespace

TEST(Options, NoneGivenMeansThePlainMatch) {
    const Options options = parse({});
    EXPECT_FALSE(options.help);
    EXPECT_FALSE(options.seed.has_value());
    EXPECT_FALSE(options.unpaced);
    EXPECT_FALSE(options.needsSession());
    // A seed alone changes the asteroid field, not the loop.
    EXPECT_FALSE(parse({"--seed", "5"}).needsSession());
}

TEST(Options, ValuesComeAsTheNextArgumentOrAfterAnEqualsSign) {
    // Mixes both ways of giving a value with a bare flag. The seed is 2^32 - 1, the largest that
    // fits in 32 bits.
    const Options options = parse({"--seed", "4294967295", "--record=a.rec", "--dump-final", "d.txt", "--stepped"});
    EXPECT_EQ(options.seed, 4294967295u);
    EXPECT_EQ(options.recordPath, "a.rec");
    EXPECT_EQ(options.dumpFinalPath, "d.txt");
    EXPECT_TRUE(options.stepped);
    EXPECT_TRUE(options.needsSession());
    EXPECT_EQ(parse({"--seed=0"}).seed, 0u);
    // The argument after an option that takes a value is its value, even when it starts with
    // dashes.
    EXPECT_EQ(parse({"--replay", "--odd-name"}).replayPath, "--odd-name");
    EXPECT_TRUE(parse({"--help"}).help);
    EXPECT_TRUE(parse({"--unpaced"}).unpaced);
}

TEST(Options, MistakesAreOneLineErrors) {
    // By row: unknown or malformed names, bad seeds, missing or empty paths, and options that
    // cannot accompany a replay. The seed 4294967296 is one more than 32 bits can hold.
    const std::vector<std::vector<const char*>> mistakes = {
        {"--frobnicate"}, {"-h"}, {"help"}, {"--"}, {"--unpaced=yes"}, {"--Help"},
        {"--seed"}, {"--seed", "-1"}, {"--seed", "4294967296"}, {"--seed", "12x"}, {"--seed="}, {"--seed", " 7"},
        {"--record="}, {"--replay"},
        {"--replay", "r", "--seed", "3"}, {"--replay", "r", "--record", "w"}, {"--replay", "r", "--stepped"},
    };
    for (const auto& arguments : mistakes) {
        try {
            parse(arguments);
            ADD_FAILURE() << arguments[0] << " " << (arguments.size() > 1 ? arguments[1] : "") << " was accepted";
        } catch (const OptionError& error) {
            const std::string message = error.what();
            EXPECT_FALSE(message.empty());
            EXPECT_EQ(message.find('\n'), std::string::npos) << message;
        }
    }
}
