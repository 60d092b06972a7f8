// Names and cells from files and the command line, made fit to quote in a
// one-line message: control bytes are written as \xNN, and a long text is cut.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Whether `text` holds a byte below 0x20 or 0x7F (DEL).
bool hasControlCharacter(std::string_view text);

// `text` with every control byte written as \xNN, cut after `limit` bytes
// (never inside a UTF-8 sequence) with "..." to show the cut.
std::string printable(std::string_view text, std::size_t limit = std::string_view::npos);
