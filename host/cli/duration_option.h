// Options that give a length of wall-clock time in seconds. Each is checked
// where it is parsed: a number the clocks cannot count (a deadline in
// nanoseconds overflows beyond about 292 years) must never reach them.
#pragma once

#include <CLI/CLI.hpp>

// The longest time limit an option takes, in seconds (a little over 11 days).
inline constexpr double MOST_DURATION_SECONDS = 1e6;
inline constexpr const char* MOST_DURATION_TEXT = "1e6";

// Admits a number of seconds above 0 and at most MOST_DURATION_SECONDS.
CLI::Validator durationSeconds();
