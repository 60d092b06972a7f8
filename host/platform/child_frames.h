// How a child hands its result back: frames of a kind byte, an 8-byte length and
// the bytes. A result frame ('R') that arrived whole is the result; a cause
// frame ('C') is what the child found wrong with itself before it died.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr char FRAME_RESULT = 'R';
inline constexpr char FRAME_CAUSE = 'C';

std::string encodeFrame(char kind, std::string_view bytes);

struct DecodedFrames {
    std::vector<std::string> results; // in the order they came; only frames that arrived whole
    std::string cause;                // the causes, joined; empty when none came
};

DecodedFrames decodeFrames(std::string_view bytes);

// The moment `seconds` after `now`, held within what the clock can count
// (nanoseconds in 64 bits), so that no time limit overflows it.
std::chrono::steady_clock::time_point deadlineAfter(std::chrono::steady_clock::time_point now,
                                                    double seconds);

// "10 s", "0.5 s": a time limit as the messages give it.
std::string secondsText(double seconds);
