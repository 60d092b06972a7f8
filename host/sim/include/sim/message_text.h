// A message from the module, made fit to print on one line: control characters
// escaped (\n, \t, \x1b), a message longer than MESSAGE_PRINT_LIMIT bytes cut
// with the cut marked, and an empty one said in words.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

inline constexpr std::size_t MESSAGE_PRINT_LIMIT = 1000;

// The text in double quotes, escaped and cut; "an empty message" when empty.
std::string quotedMessage(std::string_view text);

// The same without quotes, for a message that ends a line: "(an empty message)"
// when empty.
std::string printableMessage(std::string_view text);
