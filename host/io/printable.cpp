/*
 * Makes text fit for a one-line message: control bytes become hex escapes and an overlong text is
 * cut and marked with dots.
 */
#include "io/printable.h"

#include <fmt/format.h>

#include <algorithm>

namespace {

bool isControl(char c) {
    // Without the cast, UTF-8 bytes from 0x80 up could be negative and count as control
    // characters.
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
}

} // namespace

bool hasControlCharacter(std::string_view text) {
    return std::any_of(text.begin(), text.end(), isControl);
}

std::string printable(std::string_view text, std::size_t limit) {
    std::string_view shown = text;
    if (text.size() > limit) {
        // The limit counts source bytes; escapes and dots come on top. If byte `limit` continues a
        // character, the cut moves back before that character.
        std::size_t cut = limit;
        // Back to the first byte of a UTF-8 sequence, so the cut leaves whole characters.
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
            --cut;
        }
        shown = text.substr(0, cut);
    }
    std::string out;
    out.reserve(shown.size() + 3);
    for (const char c : shown) {
        if (isControl(c)) {
            out += fmt::format("\\x{:02x}", static_cast<unsigned char>(c));
        } else {
            out += c;
        }
    }
    if (shown.size() < text.size()) {
        out += "...";
    }
    return out;
}
