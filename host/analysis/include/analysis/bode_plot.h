// The Bode picture of a frequency response, drawn with gnuplot: magnitude in
// dB above, phase in degrees below, over a logarithmic frequency axis in
// rad/s, each input-output pair a curve, the resonance peak and the -3 dB
// bandwidth marked and named. The format follows the file's extension.
#pragma once

#include <optional>
#include <string>

#include "analysis/frequency_response.h"

// The gnuplot script drawing `response` into `into` (the plot's path `path`,
// or a temporary file that takes its place later).
std::string bodeScript(const FrequencyResponse& response, const std::string& path,
                       const std::string& title, const std::string& into);

// Runs gnuplot on the script; returns why it failed, or nothing.
std::optional<std::string> drawBode(const FrequencyResponse& response, const std::string& path,
                                    const std::string& title, const std::string& into);
