#pragma once

#include <cstdint>
#include <istream>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <vector>

namespace starjoust {

// One key event as the game's key handler received it, during the frame loop's pass `frame`
// (counted from 0).
struct KeyEvent {
    uint64_t frame = 0;
    int key = 0;
    int action = 0;

    bool operator==(const KeyEvent&) const = default;
};

// What it takes to play a match again: the seed of its asteroid field and its key events.
struct Recording {
    uint32_t seed = 0;
    std::vector<KeyEvent> events;  // in the order they arrived
    // How many passes the match ran; absent when the recording game did not end normally.
    std::optional<uint64_t> frames;
};

// A recording that cannot be read; what() names the line and what is wrong with it.
class RecordingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The recording format, plain text, one record a line:
//   starjoust-recording 1
//   seed 1234
//   key FRAME KEY ACTION      (zero or more, frames never decreasing, action 1 press, 0 release)
//   end FRAMES                (optional, last)
inline constexpr int recordingVersion = 1;

Recording readRecording(std::istream& in);

// Writes a recording as the match goes, each line as it happens, so that a match that ends in a
// crash still leaves its keys behind.
class RecordingWriter {
public:
    RecordingWriter(std::ostream& out, uint32_t seed);

    void key(const KeyEvent& event);
    void end(uint64_t frames);

private:
    std::ostream& out;
};

}  // namespace starjoust
