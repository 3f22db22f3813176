/*
 * Reads and writes a recording as lines of text: a header with the version, a seed, key events in
 * frame order and an optional end line. Reading goes line by line through Reader, which counts
 * lines so that errors can name the one at fault, and splits each into words that are checked
 * before use. Any departure from the format throws RecordingError, so a caller gets a complete
 * Recording or none. The writer produces the same lines but leaves order and ranges to its caller.
 */
#include "starjoust/melee/recording.h"

#include <array>
#include <charconv>
#include <string>
#include <string_view>

namespace starjoust {
namespace {

constexpr std::string_view magic = "starjoust-recording";
constexpr int highestKey = 511;
// Longer than any valid line by far; a longer one is refused rather than buffered.
constexpr std::streamsize lineRoom = 128;

// The words of a line, split at single spaces; an empty word (two spaces, a leading or trailing
// space) makes the line malformed.
std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> result;
    size_t start = 0;
    while (true) {
        const size_t space = line.find(' ', start);
        // For the last word space is npos and the count exceeds what is left, which substr cuts to
        // the end of the line. The words are views into the line, not copies.
        result.push_back(line.substr(start, space - start));
        if (space == std::string_view::npos) {
            return result;
        }
        start = space + 1;
    }
}

// Keeps one buffer for all lines, so a view returned by next(), and any word split from it, holds
// only until the following call.
class Reader {
public:
    explicit Reader(std::istream& in) : in(in) {}

    // The next line, or nothing at the end of the input.
    std::optional<std::string_view> next() {
        // Stores at most 127 characters and a terminator; a longer line sets the fail bit. An
        // empty line is no failure and comes back as an empty view.
        in.getline(buffer.data(), lineRoom);
        ++lineNumber;  // at the end, the number of the line that is missing
        // A last line without a newline also sets eof but has a count above zero, so it is still
        // returned.
        if (in.eof() && in.gcount() == 0) {
            return std::nullopt;
        }
        if (in.fail()) {
            fail(in.bad() ? "cannot be read" : "is too long");
        }
        // The count includes the newline, when there was one; a NUL inside stays in the line.
        const size_t length = static_cast<size_t>(in.gcount()) - (in.eof() ? 0 : 1);
        return std::string_view(buffer.data(), length);
    }

    [[noreturn]] void fail(const std::string& what) const {
        throw RecordingError("line " + std::to_string(lineNumber) + " " + what);
    }

    template <typename T>
    T whole(std::string_view word, T lowest, T highest, const char* name) const {
        T value{};
        const char* end = word.data() + word.size();
        const auto [stop, error] = std::from_chars(word.data(), end, value);
        // Having to stop exactly at the end refuses '12x', and from_chars itself refuses a leading
        // space or plus sign. A value too big for T, such as 4294967296 for a 32-bit seed, comes
        // back as an error rather than wrapped.
        if (word.empty() || error != std::errc() || stop != end || value < lowest || value > highest) {
            fail("has " + std::string(name) + " '" + std::string(word) + "' where a whole number from " +
                 std::to_string(lowest) + " to " + std::to_string(highest) + " belongs");
        }
        return value;
    }

private:
    std::istream& in;
    std::array<char, lineRoom> buffer{};
    int lineNumber = 0;
};

}  // namespace

Recording readRecording(std::istream& in) {
    Reader reader(in);
    Recording recording;

    const std::optional<std::string_view> header = reader.next();
    if (!header) {
        // Thrown directly because there is no line to number.
        throw RecordingError("the file is empty, not a starjoust recording");
    }
    const std::vector<std::string_view> title = words(*header);
    if (title.size() != 2 || title[0] != magic) {
        reader.fail("does not begin a starjoust recording (expected '" + std::string(magic) + " " +
                    std::to_string(recordingVersion) + "')");
    }
    // Compared as text, so a version with a leading zero is refused too.
    if (title[1] != std::to_string(recordingVersion)) {
        reader.fail("has version '" + std::string(title[1]) + "'; this game reads version " +
                    std::to_string(recordingVersion));
    }

    const std::optional<std::string_view> seedLine = reader.next();
    // A missing line becomes an empty list, so the size check below covers both a missing and a
    // malformed seed.
    const std::vector<std::string_view> seed = seedLine ? words(*seedLine) : std::vector<std::string_view>{};
    if (seed.size() != 2 || seed[0] != "seed") {
        reader.fail(seedLine ? "should be 'seed N'" : "is missing: the recording ends before its seed");
    }
    recording.seed = reader.whole<uint32_t>(seed[1], 0, UINT32_MAX, "seed");

    while (const std::optional<std::string_view> line = reader.next()) {
        // Set only by an end line, after which even an empty line is refused.
        if (recording.frames) {
            reader.fail("follows the end line");
        }
        const std::vector<std::string_view> fields = words(*line);
        // words() returns at least one word, so fields[0] exists even for an empty line. A wrong
        // number of fields falls through to the last branch.
        if (fields[0] == "key" && fields.size() == 4) {
            KeyEvent event;
            event.frame = reader.whole<uint64_t>(fields[1], 0, INT64_MAX, "frame");
            event.key = reader.whole<int>(fields[2], 0, highestKey, "key");
            event.action = reader.whole<int>(fields[3], 0, 1, "action");
            // Several events may share a frame; they keep their order in the file.
            if (!recording.events.empty() && event.frame < recording.events.back().frame) {
                reader.fail("goes back in time to frame " + std::to_string(event.frame));
            }
            recording.events.push_back(event);
        } else if (fields[0] == "end" && fields.size() == 2) {
            const uint64_t frames = reader.whole<uint64_t>(fields[1], 0, INT64_MAX, "frame count");
            // The count must exceed the last event's frame: after a key at frame 9, 'end 9' is
            // refused and 'end 10' accepted.
            if (!recording.events.empty() && frames <= recording.events.back().frame) {
                reader.fail("ends the match before its last key event");
            }
            recording.frames = frames;
        } else {
            reader.fail("should be 'key FRAME KEY ACTION' or 'end FRAMES'");
        }
    }
    // Without an end line frames stays unset, so a recording that was cut off between lines can
    // still be read.
    return recording;
}

RecordingWriter::RecordingWriter(std::ostream& out_, uint32_t seed) : out(out_) {
    // endl flushes, here and after each later line, so lines already written do not wait in the
    // stream's buffer if the game stops abruptly.
    out << magic << ' ' << recordingVersion << '\n' << "seed " << seed << std::endl;
}

void RecordingWriter::key(const KeyEvent& event) {
    // Nothing is checked here: frames must not decrease, keys must lie in 0 to 511 and actions be
    // 0 or 1, or readRecording will refuse the result.
    out << "key " << event.frame << ' ' << event.key << ' ' << event.action << std::endl;
}

void RecordingWriter::end(uint64_t frames) { out << "end " << frames << std::endl; }

}  // namespace starjoust
