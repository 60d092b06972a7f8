// A number as a user writes it: a CSV cell or a signal's parameter. Both are
// read by this one rule; each caller words its own refusal.
#pragma once

#include <charconv>
#include <cmath>
#include <string_view>
#include <system_error>

enum class NumberRefusal {
    None,       // a finite double
    NotANumber, // empty, or not a number as a whole
    OutOfRange, // a number beyond the range of a double, or too small to be told from 0
    NotFinite,  // nan or inf
};

struct NumberReading {
    double value = 0.0;
    NumberRefusal refusal = NumberRefusal::None;
};

// The whole of `text` as a double, in std::from_chars' grammar: no spaces, no
// leading '+', and nan and inf are read so as to be refused by name.
inline NumberReading readNumber(std::string_view text) {
    NumberReading reading;
    const char* const end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, reading.value);
    if (text.empty() || stop != end ||
        (error != std::errc() && error != std::errc::result_out_of_range)) {
        reading.refusal = NumberRefusal::NotANumber;
    } else if (error == std::errc::result_out_of_range) {
        reading.refusal = NumberRefusal::OutOfRange;
    } else if (!std::isfinite(reading.value)) {
        reading.refusal = NumberRefusal::NotFinite;
    }
    return reading;
}
