// How a child hands its result back: frames of a kind byte, an 8-byte length and
// the bytes. A result frame ('R') that arrived whole is the result; a cause
// frame ('C') is what the child found wrong with itself before it died.
#pragma once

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

// "10 s", "0.5 s": a time limit as the messages give it.
std::string secondsText(double seconds);
