#include "child_frames.h"

#include <cstdio>

std::string encodeFrame(char kind, std::string_view bytes) {
    std::string frame(1, kind);
    std::uint64_t length = bytes.size();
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
        bytes.remove_prefix(length);
    }
    return decoded;
}

std::string secondsText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%g s", seconds);
    return text;
}
