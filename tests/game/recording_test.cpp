/*
 * Covers the text format of a recorded match in both directions. RecordingWriter puts out a
 * version line, a seed line, one line per key event and a closing end line; readRecording parses
 * these back and throws RecordingError for a line it can't accept. Event frames may repeat but not
 * decrease, and the end frame must lie after the last event.
 */
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>

#include "starjoust/melee/recording.h"

using starjoust::KeyEvent;
using starjoust::readRecording;
using starjoust::Recording;
using starjoust::RecordingError;
using starjoust::RecordingWriter;

TEST(Recording, WhatIsWrittenReadsBackTheSame) {
    std::stringstream file;
    // The seed is above the largest signed 32-bit value, 2147483647, so it survives only if
    // written and read as unsigned.
    RecordingWriter writer(file, 4000000000u);
    const KeyEvent events[] = {{3, 283, 1}, {3, 285, 1}, {40, 285, 0}, {41, 297, 1}, {90, 283, 0}};
    for (const KeyEvent& e : events) {
        writer.key(e);
    }
    // The last event is on frame 90, so 91 is the smallest end the reader accepts.
    writer.end(91);
    // The first 45 characters cover the 22 of the version line, the 16 of the seed line and 7 of
    // the first key line, which fixes the layout without repeating the whole file.
    EXPECT_EQ(file.str().substr(0, 45), "starjoust-recording 1\nseed 4000000000\nkey 3 2");

    const Recording read = readRecording(file);
    EXPECT_EQ(read.seed, 4000000000u);
    ASSERT_EQ(read.events.size(), std::size(events));
    for (size_t i = 0; i < read.events.size(); ++i) {
        EXPECT_EQ(read.events[i], events[i]) << i;
    }
    EXPECT_EQ(read.frames, 91u);
}

TEST(Recording, OneCutShortHasNoEndButKeepsItsKeys) {
    // The last line has no newline yet still counts as an event. Without an end line, frames stays
    // empty, which tells a cut recording from a finished one.
    std::istringstream file("starjoust-recording 1\nseed 7\nkey 0 283 1\nkey 12 283 0");
    const Recording read = readRecording(file);
    EXPECT_EQ(read.events.size(), 2u);
    EXPECT_FALSE(read.frames.has_value());
}

TEST(Recording, BadLinesAreErrorsNamingTheLine) {
    struct Case {
        std::string text;
        std::string line;  // the start of the message
    };
    const std::string head = "starjoust-recording 1\nseed 7\n";
    // The reader is strict about layout: a doubled or trailing blank, a carriage return and an
    // empty line are all refused. The text with an embedded zero byte is built with its length,
    // 17, because a plain literal would stop at that byte.
    const Case cases[] = {
        {"", "the file is empty"},
        {"\n", "line 1 "},
        {"starjoust-recording\n", "line 1 "},
        {"starjoust-recording 2\nseed 7\n", "line 1 has version '2'"},
        {"some other file\n", "line 1 "},
        {"starjoust-recording 1\n", "line 2 is missing"},
        {"starjoust-recording 1\nseed\n", "line 2 "},
        {"starjoust-recording 1\nseed -3\n", "line 2 "},
        {"starjoust-recording 1\nseed 99999999999\n", "line 2 "},
        {head + "key 1 283\n", "line 3 "},
        {head + "key 1 283 2\n", "line 3 "},
        {head + "key 1 283 1 \n", "line 3 "},
        {head + "key  1 283 1\n", "line 3 "},
        {head + "key 1 5000 1\n", "line 3 "},
        {head + "key x 283 1\n", "line 3 "},
        {head + "key 1 283 1\r\n", "line 3 "},
        {head + std::string("key 1 283 1\0junk\n", 17), "line 3 "},
        {head + "key 5 283 1\nkey 4 283 0\n", "line 4 goes back in time"},
        {head + "key 5 283 1\nend 5\n", "line 4 ends the match before"},
        {head + "end 5\nkey 6 283 1\n", "line 4 follows the end"},
        {head + "\n", "line 3 "},
        {head + "jump 1\n", "line 3 "},
        {head + "key 1 283 1" + std::string(500, '1') + "\n", "line 3 is too long"},
    };
    for (const Case& c : cases) {
        std::istringstream file(c.text);
        try {
            readRecording(file);
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const RecordingError& error) {
            // rfind with position 0 can match only at the very start, so this tests for a prefix
            // and leaves the rest of the message free.
            EXPECT_EQ(std::string(error.what()).rfind(c.line, 0), 0u) << error.what() << " for: " << c.text;
        }
    }
}

TEST(Recording, DamagedFilesEitherReadOrFailCleanly) {
    const std::string valid = "starjoust-recording 1\nseed 7\nkey 0 283 1\nkey 12 285 1\nkey 12 285 0\nend 40\n";
    // The fixed seed makes each run try the same 3000 damaged texts, so a failure can be repeated.
    std::mt19937 random(8);
    for (int trial = 0; trial < 3000; ++trial) {
        std::string text = valid;
        // Applies one to four edits, each overwriting a byte, erasing up to eight or inserting up
        // to three. Edits build on one another within a trial, while each trial starts from the
        // valid text.
        for (int edits = 1 + static_cast<int>(random() % 4); edits > 0; --edits) {
            const size_t at = random() % text.size();
            switch (random() % 3) {
                case 0: text[at] = static_cast<char>(random()); break;
                case 1: text.erase(at, 1 + random() % 8); break;
                default: text.insert(at, std::string(1 + random() % 3, static_cast<char>(random()))); break;
            }
            // An erase can remove everything, and the next edit takes a remainder by the size,
            // which must not be zero.
            if (text.empty()) {
                text = "x";
            }
        }
        std::istringstream file(text);
        // Both outcomes are allowed, but a text that reads must still have its events in frame
        // order. An exception of another type isn't caught here and fails the test.
        try {
            const Recording read = readRecording(file);
            for (size_t i = 1; i < read.events.size(); ++i) {
                ASSERT_LE(read.events[i - 1].frame, read.events[i].frame) << text;
            }
        } catch (const RecordingError&) {
        }
    }
}
