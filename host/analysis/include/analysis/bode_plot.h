// The Bode picture of a frequency response: magnitude in dB above, phase in
// degrees below, over a logarithmic frequency axis in rad/s, each
// input-output pair a curve, the resonance peak and the -3 dB bandwidth
// marked and named. The file's extension chooses the drawing: .html a page
// the host writes itself, .svg or .png a picture gnuplot draws.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "analysis/frequency_response.h"
#include "io/html_page.h"

// The gnuplot script drawing `response` into `into` (the plot's path `path`,
// or a temporary file that takes its place later).
std::string bodeScript(const FrequencyResponse& response, const std::string& path,
                       const std::string& title, const std::string& into);

// The same two panels as charts of an HTML page, marks included.
std::vector<Chart> bodeCharts(const FrequencyResponse& response);

// Writes the page, or runs gnuplot on the script; returns why it failed, or
// nothing.
std::optional<std::string> drawBode(const FrequencyResponse& response, const std::string& path,
                                    const std::string& title, const std::string& into);
