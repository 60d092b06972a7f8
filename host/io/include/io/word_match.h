// Names a user types from a closed set (signal kinds, solvers, trace levels,
// plot signals): matched in any case, and a slip of the keyboard answered with
// the nearest known name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Whether `a` and `b` are the same ASCII word in any case (Step, STEP, step).
bool equalsInAnyCase(std::string_view a, std::string_view b);

// `text` in lower case (ASCII letters only).
std::string lowerCase(std::string_view text);

// The word of `known` nearest to `word` in any case when it is near enough to
// be a slip of the keyboard (a few letters off), or empty.
std::string nearestWord(std::string_view word, const std::vector<std::string>& known);
