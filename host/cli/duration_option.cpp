/*
 * Checks a time limit as it is parsed, answering with an error message to refuse it and an empty
 * string to admit it.
 */
#include "duration_option.h"

#include <fmt/format.h>

#include <cmath>
#include <string>

CLI::Validator durationSeconds() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            double seconds = 0.0;
            // The comparisons are negated so that NaN, which fails both, is refused too.
            if (!CLI::detail::lexical_cast(text, seconds) || !(seconds > 0.0) ||
                !(seconds <= MOST_DURATION_SECONDS)) {
                return fmt::format("must be a number of seconds above 0 and at most {}, not {}",
                                   MOST_DURATION_TEXT, text);
            }
            return {};
        },
        ""); // the option's type name says SECONDS
}
