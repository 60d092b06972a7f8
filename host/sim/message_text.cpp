/*
 * Both public functions send non-empty text through one escaping pass; they differ in the
 * surrounding quotes and in whether backslashes and double quotes are escaped.
 */
#include "sim/message_text.h"

#include <cstdio>

namespace {

std::string escaped(std::string_view text, bool quoted) {
    // The limit counts bytes of the message before escaping, so the result can be longer.
    const std::size_t shown = text.size() > MESSAGE_PRINT_LIMIT ? MESSAGE_PRINT_LIMIT : text.size();
    std::string out = quoted ? "\"" : "";
    for (std::size_t i = 0; i < shown; ++i) {
        // Unsigned, so that UTF-8 bytes from 0x80 up pass through unchanged; as negative chars
        // they would test as below 0x20.
        const auto c = static_cast<unsigned char>(text[i]);
        switch (c) {
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\\':
            out += quoted ? "\\\\" : "\\";
            break;
        case '"':
            out += quoted ? "\\\"" : "\"";
            break;
        default:
            if (c < 0x20 || c == 0x7f) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
                out += escaped;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    if (quoted) {
        out += "\"";
    }
    // Added after the closing quote, so that it is not read as message text: 1200 bytes end in
    // (cut: 200 more bytes).
    if (shown < text.size()) {
        out += " (cut: " + std::to_string(text.size() - shown) + " more bytes)";
    }
    return out;
}

} // namespace

std::string quotedMessage(std::string_view text) {
    return text.empty() ? std::string("an empty message") : escaped(text, true);
}

std::string printableMessage(std::string_view text) {
    return text.empty() ? std::string("(an empty message)") : escaped(text, false);
}
