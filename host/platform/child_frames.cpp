/*
 * Packs a child's result or cause into a frame of bytes and takes a received stream apart again,
 * and turns time limits into deadlines and text. Decoding keeps the whole frames that precede a
 * cut-off one.
 */
#include "child_frames.h"

#include <algorithm>
#include <cstdio>

std::string encodeFrame(char kind, std::string_view bytes) {
    std::string frame(1, kind);
    std::uint64_t length = bytes.size();
    // The length goes low byte first whatever the machine's own order, so 300 is written as 0x2C,
    // 0x01 and six zeros; decodeFrames reads from the high byte down.
    for (int i = 0; i < 8; ++i) {
        frame += static_cast<char>(length & 0xFF);
        length >>= 8;
    }
    frame.append(bytes);
    return frame;
}

DecodedFrames decodeFrames(std::string_view bytes) {
    DecodedFrames decoded;
    while (bytes.size() >= 9) {
        const char kind = bytes[0];
        std::uint64_t length = 0;
        for (int i = 8; i >= 1; --i) {
            length = (length << 8) | static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]);
        }
        bytes.remove_prefix(9);
        if (length > bytes.size()) {
            break; // cut short: the child died while writing
        }
        const std::string_view body = bytes.substr(0, length);
        if (kind == FRAME_RESULT) {
            decoded.results.emplace_back(body);
        } else if (kind == FRAME_CAUSE) {
            decoded.cause += (decoded.cause.empty() ? "" : "; ") + std::string(body);
        }
        // A frame of an unknown kind is stepped over as well, so the frames after it are still
        // found.
        bytes.remove_prefix(length);
    }
    return decoded;
}

std::string secondsText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%g s", seconds);
    return text;
}

std::chrono::steady_clock::time_point deadlineAfter(std::chrono::steady_clock::time_point now,
                                                    double seconds) {
    using Clock = std::chrono::steady_clock;
    // A century is far beyond any limit, and far within the clock's range.
    constexpr double MOST = 100.0 * 365.25 * 86400.0;
    const double bounded = std::clamp(seconds, 0.0, MOST); // NaN stays NaN: taken as 0 below
    const auto span = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(bounded == bounded ? bounded : 0.0));
    // Compared with the room left, because adding first could already overflow the clock's count.
    return span > Clock::time_point::max() - now ? Clock::time_point::max() : now + span;
}
