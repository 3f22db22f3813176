/*
 * Plays whole matches under a Session, which decides before each pass whether the loop goes on and
 * routes the key events. A recorded match is replayed and its final world compared with the
 * original, and stepped runs take their frame counts from a text stream. The results hold only if
 * both matches start from the same seed and every pass makes its calls in the same order, which
 * the shared play function ensures.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "kinetra/dynamics/ktBody.h"
#include "starjoust/ai/human.h"
#include "starjoust/ai/utilities.h"
#include "starjoust/melee/melee.h"
#include "starjoust/melee/recording.h"
#include "starjoust/melee/session.h"
#include "starjoust/melee/worldDump.h"
#include "starjoust/platform/window.h"

using starjoust::Melee;
using starjoust::Recording;
using starjoust::RecordingWriter;
using starjoust::Session;
using starjoust::StepError;
namespace platform = starjoust::platform;

namespace {

// A match without a window whose asteroid field comes from seed.
struct Match {
    // The comma operator seeds the generator before the Melee is constructed; the asteroids are
    // drawn during construction, so seeding in the constructor body would be too late.
    explicit Match(uint32_t seed) : melee((starjoust::seedRandom(seed), Melee::WithoutWindow{})) {}
    Melee melee;
};

// Runs the frame loop's passes as Melee::run does, with the window's key events of each pass
// coming from keys(frame, session) where the swap would deliver them.
template <typename Keys>
void play(Melee& melee, Session& session, Keys keys) {
    // quit is tested first, so once it is set beforePass isn't called again. Since the test sits
    // at the loop head, the pass in which Esc arrives still runs to its end.
    while (!melee.human->quit && session.beforePass()) {
        melee.steerAndStep();
        // frames() already counts the pass in progress, so one less gives an index from zero.
        keys(session.frames() - 1, session);
        session.afterPresent();
        melee.updateShips();
    }
}

// Turns the world into text, so two matches can be compared with a single string comparison.
std::string dump(const Melee& melee) {
    std::ostringstream out;
    starjoust::dumpWorld(out, *melee.world);
    return out.str();
}

}  // namespace

TEST(Session, ReplayPlaysTheRecordedMatchBitForBitAndTheKeyboardOnlyQuits) {
    std::stringstream file;
    Match recorded(20261226u);
    {
        RecordingWriter writer(file, 20261226u);
        Session::Plan plan;
        plan.recorder = &writer;
        Session session(recorded.melee, plan);
        play(recorded.melee, session, [](uint64_t frame, Session& s) {
            // Thrust, turn, break the Kessar up, turn back, and quit after 15 s of play.
            const struct { uint64_t frame; int key; int action; } script[] = {
                {5, platform::keyUp, platform::press},    {30, platform::keyLeft, platform::press},
                {31, platform::keyLeft, platform::release}, {200, platform::keyDel, platform::press},
                {200, platform::keyDel, platform::release}, {420, platform::keyRight, platform::press},
                {500, platform::keyRight, platform::release}, {600, platform::keyUp, platform::release},
                {899, platform::keyEsc, platform::press},
            };
            // Goes through the whole script in each pass because several events can share a frame;
            // the press and release on frame 200 are delivered in the order listed.
            for (const auto& event : script) {
                if (event.frame == frame) {
                    s.onWindowKey(event.key, event.action);
                }
            }
        });
        writer.end(session.frames());
        // Esc comes on frame 899, counted from zero, and that pass is completed, which makes 900.
        EXPECT_EQ(session.frames(), 900u);
    }

    const Recording recording = starjoust::readRecording(file);
    // All nine scripted events are in the file, including the Esc that ends the match and will end
    // the replay too.
    EXPECT_EQ(recording.events.size(), 9u);
    Match replayed(recording.seed);
    Session::Plan plan;
    plan.replay = &recording;
    Session session(replayed.melee, plan);
    play(replayed.melee, session, [](uint64_t frame, Session& s) {
        if (frame == 100) {
            // The recording holds thrust from frame 5 to 600, so if this release got through, the
            // final worlds would differ.
            s.onWindowKey(platform::keyUp, platform::release);   // ignored: the recording flies
            s.onWindowKey(platform::keyRight, platform::press);  // ignored
        }
    });
    EXPECT_EQ(session.frames(), 900u);
    EXPECT_EQ(replayed.melee.aiShip, nullptr);
    EXPECT_EQ(dump(replayed.melee), dump(recorded.melee));

    // Esc from the keyboard stops a replay.
    Match stopped(recording.seed);
    // The plan can be used again because the recording it points to is const; the new session
    // plays it from the first event.
    Session stopping(stopped.melee, plan);
    play(stopped.melee, stopping, [](uint64_t frame, Session& s) {
        if (frame == 50) {
            s.onWindowKey(platform::keyEsc, platform::press);
        }
    });
    EXPECT_EQ(stopping.frames(), 51u);
}

TEST(Session, SteppedRunAdvancesByTheLinesOfItsInputAndReportsEachBatch) {
    Match match(5u);
    std::istringstream steps("3\n2\n1000\n");
    std::ostringstream progress;
    Session::Plan plan;
    plan.steps = &steps;
    plan.progress = &progress;
    Session session(match.melee, plan);
    play(match.melee, session, [](uint64_t frame, Session& s) {
        if (frame == 10) {
            s.onWindowKey(platform::keyEsc, platform::press);  // quits in the third batch, unreported
        }
    });
    // The first two batches cover frames 0 to 4, so frame 10 falls in the third. Its pass
    // finishes, giving 11 frames.
    EXPECT_EQ(session.frames(), 11u);
    // Each report is the running total, 3 and then 3 + 2 = 5, not the size of the batch.
    EXPECT_EQ(progress.str(), "3\n5\n");

    // The end of the input ends the match after the last batch is reported.
    Match ended(5u);
    std::istringstream two("2\n");
    std::ostringstream reported;
    plan.steps = &two;
    plan.progress = &reported;
    Session brief(ended.melee, plan);
    play(ended.melee, brief, [](uint64_t, Session&) {});
    EXPECT_EQ(brief.frames(), 2u);
    EXPECT_EQ(reported.str(), "2\n");
}

TEST(Session, SteppedRunRefusesLinesThatAreNotAFrameCount) {
    // The empty entry makes a blank line, which is an error, unlike the end of the input. The last
    // number doesn't fit in 64 bits, so it tests overflow as well as size.
    for (const char* line : {"", "0", "-1", "two", "3 ", "1000001", "99999999999999999999999"}) {
        Match match(5u);
        // A valid line goes first, so the bad one is met in the middle of a run, after one frame
        // has been played.
        std::istringstream steps(std::string("1\n") + line + "\n");
        std::ostringstream progress;
        Session::Plan plan;
        plan.steps = &steps;
        plan.progress = &progress;
        Session session(match.melee, plan);
        EXPECT_THROW(play(match.melee, session, [](uint64_t, Session&) {}), StepError) << line;
        EXPECT_EQ(session.frames(), 1u);
    }
}
