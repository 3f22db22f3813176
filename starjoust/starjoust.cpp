/*
 * Runs the game from the command line: parse the options, open the files, seed the random numbers,
 * build the game, then either play it plainly or drive it through a session that can record,
 * replay or step. The order matters, since file errors must surface before a window appears and
 * the seed must be known before anything draws a random number. The exit code is 0 on success, 1
 * when no window opens and 2 for a refused request.
 */
#include <chrono>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "starjoust/ai/utilities.h"
#include "starjoust/game.h"
#include "starjoust/melee/melee.h"
#include "starjoust/melee/recording.h"
#include "starjoust/melee/session.h"
#include "starjoust/melee/worldDump.h"
#include "starjoust/options.h"
#include "starjoust/render/render.h"

namespace {

constexpr int usageFailure = 2;

// What a command line that cannot run gets: one line on standard error and exit code 2.
int refuse(const std::string& message) {
    std::cerr << "starjoust: " << message << '\n';
    return usageFailure;
}

// Narrowing keeps the low 32 bits of the counter, the part that changes fastest between runs.
uint32_t clockSeed() {
    const auto counter = std::chrono::high_resolution_clock::now().time_since_epoch().count();
    return static_cast<uint32_t>(counter);
}

// The files a run reads and writes, all opened before the window is, so that a bad name costs no match.
struct RunFiles {
    std::optional<starjoust::Recording> replay;
    std::ofstream record;
    // Built on the record stream, and declared after it so that it is destroyed first.
    std::optional<starjoust::RecordingWriter> recorder;
    std::ofstream dump;
};

// An empty message when every file opened; else the reason.
std::string openFiles(const starjoust::Options& options, RunFiles& files) {
    if (!options.replayPath.empty()) {
        std::ifstream in(options.replayPath);
        if (!in) {
            return "cannot read the recording '" + options.replayPath + "'";
        }
        try {
            files.replay = starjoust::readRecording(in);
        } catch (const starjoust::RecordingError& error) {
            return options.replayPath + ": " + error.what();
        }
    }
    // Opening for writing truncates an existing file. The replay has been read in full by now, so
    // an unreadable replay leaves this file untouched.
    if (!options.recordPath.empty()) {
        files.record.open(options.recordPath);
        if (!files.record) {
            return "cannot write the recording '" + options.recordPath + "'";
        }
    }
    if (!options.dumpFinalPath.empty()) {
        files.dump.open(options.dumpFinalPath);
        if (!files.dump) {
            return "cannot write the final world to '" + options.dumpFinalPath + "'";
        }
    }
    return {};
}

}  // namespace

int main(int argc, char* argv[]) {
    starjoust::Options options;
    try {
        options = starjoust::parseOptions(argc, argv);
    } catch (const starjoust::OptionError& error) {
        return refuse(error.what());
    }
    if (options.help) {
        std::cout << starjoust::usageText();
        return 0;
    }
    RunFiles files;
    if (const std::string failure = openFiles(options, files); !failure.empty()) {
        return refuse(failure);
    }

    // An explicit seed wins over the one stored in the replay, and the clock is used only when
    // neither exists.
    const uint32_t seed = options.seed ? *options.seed : files.replay ? files.replay->seed : clockSeed();
    starjoust::seedRandom(seed);
    if (files.record.is_open()) {
        files.recorder.emplace(files.record, seed);
    }

    std::unique_ptr<starjoust::Game> game;
    try {
        game = std::make_unique<starjoust::Game>();
    } catch (const starjoust::WindowError& error) {
        std::cerr << "starjoust: " << error.what() << " (no display?)\n";
        return 1;
    }
    // An empty pacer removes the wait between frames; a stepped run drops it too.
    if (options.unpaced || options.stepped) {
        game->melee->render->pacer.reset();
    }
    if (!options.needsSession()) {
        game->run();
        return 0;
    }

    starjoust::Session::Plan plan;
    // The plan points into files, which is declared earlier in main and so outlives the session.
    plan.recorder = files.recorder ? &*files.recorder : nullptr;
    plan.replay = files.replay ? &*files.replay : nullptr;
    if (options.stepped) {
        plan.steps = &std::cin;
        plan.progress = &std::cout;
    }
    starjoust::Session session(*game->melee, plan);
    try {
        session.run();
    } catch (const starjoust::StepError& error) {
        return refuse(error.what());
    }
    if (files.dump.is_open()) {
        starjoust::dumpWorld(files.dump, *game->melee->world);
        // Writes are buffered, so a failure may show only at the flush; the stream state also
        // carries any earlier write error.
        if (!files.dump.flush()) {
            return refuse("cannot write the final world to '" + options.dumpFinalPath + "'");
        }
    }
    return 0;
}
