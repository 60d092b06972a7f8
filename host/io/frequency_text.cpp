/*
 * Reads a frequency from text: a unit at its end decides over the caller's `bare` unit, the rest
 * is read as a number, and the value is converted when it is not already in the wanted unit.
 */
#include "io/frequency_text.h"

#include <numbers>
#include <string>

#include "number_text.h"

namespace {

// `unit` must be given in lower case, since folding touches only the text's ASCII letters.
bool endsWithUnit(std::string_view text, std::string_view unit) {
    if (text.size() < unit.size()) {
        return false;
    }
    const std::string_view tail = text.substr(text.size() - unit.size());
    for (std::size_t i = 0; i < unit.size(); ++i) {
        const char c = tail[i];
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != unit[i]) {
            return false;
        }
    }
    return true;
}

} // namespace

std::optional<double> readFrequency(std::string_view text, FrequencyUnit bare, FrequencyUnit want) {
    FrequencyUnit unit = bare;
    for (const auto& [name, named] :
         {std::pair<std::string_view, FrequencyUnit>{"hz", FrequencyUnit::Hertz},
          {"rad/s", FrequencyUnit::RadPerSecond}}) {
        if (endsWithUnit(text, name)) {
            // "50 Hz" loses its unit, then the blanks before it, so readNumber gets "50".
            text.remove_suffix(name.size());
            while (!text.empty() && text.back() == ' ') {
                text.remove_suffix(1);
            }
            unit = named;
            break;
        }
    }
    const NumberReading number = readNumber(text);
    if (number.refusal != NumberRefusal::None) {
        return std::nullopt;
    }
    if (unit == want) {
        return number.value;
    }
    // One turn is 2π radians, so 50 Hz becomes about 314.16 rad/s.
    constexpr double TWO_PI = 2.0 * std::numbers::pi;
    return unit == FrequencyUnit::Hertz ? number.value * TWO_PI : number.value / TWO_PI;
}
