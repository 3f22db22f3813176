#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <ostream>
#include <stdexcept>

#include "starjoust/melee/frameHooks.h"
#include "starjoust/melee/recording.h"

namespace starjoust {

class Melee;

// Standard input told a stepped run something it cannot do; what() says which line and why.
class StepError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A match played with additions: its keys recorded, a recording replayed in place of the
// keyboard (which then only quits), or frames run only as many as standard input asks for.
class Session : public FrameHooks {
public:
    struct Plan {
        RecordingWriter* recorder = nullptr;
        const Recording* replay = nullptr;
        // Stepped: each line of `steps` is a number of frames to run; after running them the frame
        // count so far goes to `progress`, a line of its own. The end of `steps` ends the match.
        std::istream* steps = nullptr;
        std::ostream* progress = nullptr;
    };

    // Takes the window's key events from here on.
    Session(Melee& melee, const Plan& plan);
    ~Session() override;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // The frame loop; the recording, if any, gets its end line.
    void run();

    bool beforePass() override;
    void afterPresent() override;

    // Passes begun so far.
    uint64_t frames() const { return passes; }

    // A key event from the window.
    void onWindowKey(int key, int action);

private:
    bool startBatch();

    Melee& melee;
    Plan plan;
    uint64_t passes = 0;
    size_t nextReplayed = 0;   // the first replay event not yet delivered
    uint64_t batchLeft = 0;    // frames of the current stepped batch still to run
    bool batchDone = false;    // a batch has run to its end and is not yet reported
    int stepLine = 0;
};

}  // namespace starjoust
