// A frequency as a user types it, wherever one is read (bode's --from, --to
// and --omega, a sine's or chirp's frequencies): a number with an optional
// unit after it, Hz or rad/s in any case, with or without a space between.
// A number without a unit is in the unit the option names.
#pragma once

#include <optional>
#include <string_view>

enum class FrequencyUnit { RadPerSecond, Hertz };

// `text` in `want`'s unit, a bare number taken in `bare`'s; none when it is
// not a finite number with at most a known unit.
std::optional<double> readFrequency(std::string_view text, FrequencyUnit bare, FrequencyUnit want);
