/*
 * Steers a match from the frame loop's hooks: beforePass decides whether another pass may begin
 * and counts it, and afterPresent delivers the replayed keys that belong to the pass just counted.
 * Because passes goes up before the pass does its work, the pass in progress has index passes - 1,
 * both when a key is recorded and when it is replayed. Window keys come in through a file-level
 * pointer that the constructor sets, so one session at a time can receive them.
 */
#include "starjoust/melee/session.h"

#include <charconv>
#include <string>

#include "starjoust/ai/human.h"
#include "starjoust/melee/melee.h"
#include "starjoust/platform/window.h"

namespace starjoust {
namespace {

constexpr uint64_t mostFramesPerLine = 1000000;

// The key callback carries no user data, so the session is reached through this.
Session* keySession = nullptr;

void onKey(int key, int action) {
    if (keySession != nullptr) {
        keySession->onWindowKey(key, action);
    }
}

}  // namespace

Session::Session(Melee& melee_, const Plan& plan_) : melee(melee_), plan(plan_) {
    keySession = this;
    // The window holds a single key callback, so this replaces the one Render's constructor sets;
    // a session must be made after the renderer.
    platform::setKeyCallback(onKey);
}

Session::~Session() {
    platform::setKeyCallback(nullptr);
    keySession = nullptr;
}

void Session::run() {
    melee.run(*this);
    if (plan.recorder != nullptr) {
        plan.recorder->end(passes);
    }
}

void Session::onWindowKey(int key, int action) {
    if (plan.replay != nullptr) {
        // The recording plays the match; the player can only stop it.
        if (key == platform::keyEsc && action == platform::press) {
            melee.human->onKey(key, action);
        }
        return;
    }
    if (plan.recorder != nullptr) {
        plan.recorder->key(KeyEvent{passes - 1, key, action});
    }
    melee.human->onKey(key, action);
}

bool Session::beforePass() {
    // With frames = 3, passes 0, 1 and 2 run and the fourth call stops the loop. A recording
    // without an end line sets no limit here.
    if (plan.replay != nullptr && plan.replay->frames && passes == *plan.replay->frames) {
        return false;
    }
    if (plan.steps != nullptr && batchLeft == 0 && !startBatch()) {
        return false;
    }
    // A batch of 2 counts down 2, 1, 0. The flag goes up as the last pass begins, but the count is
    // printed by the next call's startBatch, once that pass has run.
    if (batchLeft > 0 && --batchLeft == 0) {
        batchDone = true;
    }
    ++passes;
    return true;
}

bool Session::startBatch() {
    if (batchDone) {
        *plan.progress << passes << std::endl;
        batchDone = false;
    }
    std::string line;
    if (!std::getline(*plan.steps, line)) {
        return false;
    }
    ++stepLine;
    uint64_t frames = 0;
    const char* end = line.data() + line.size();
    const auto [stop, error] = std::from_chars(line.data(), end, frames);
    // The whole line must be digits: "12x" stops short of the end, and a sign or leading space
    // fails at once.
    if (line.empty() || error != std::errc() || stop != end || frames == 0 || frames > mostFramesPerLine) {
        throw StepError("standard input line " + std::to_string(stepLine) + " should be a number of frames from 1 to " +
                        std::to_string(mostFramesPerLine) + ", not '" + line.substr(0, 40) + "'");
    }
    batchLeft = frames;
    // Keys sent before the line arrive in the batch's first frame, never later.
    platform::syncEvents();
    return true;
}

void Session::afterPresent() {
    if (plan.replay == nullptr) {
        return;
    }
    const std::vector<KeyEvent>& events = plan.replay->events;
    while (nextReplayed < events.size() && events[nextReplayed].frame == passes - 1) {
        melee.human->onKey(events[nextReplayed].key, events[nextReplayed].action);
        ++nextReplayed;
    }
}

}  // namespace starjoust
