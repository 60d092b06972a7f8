// The two pictures of a linear model in the complex plane, drawn with
// gnuplot (.svg or .png): the Nyquist plot of a frequency response (each
// input-output pair's G(jw) for the frequencies given, solid, and its mirror
// for the negative ones, dashed, with the critical point -1 marked) and the
// pole-zero map (poles x, zeros o; the unit circle for a discrete model).
#pragma once

#include <complex>
#include <optional>
#include <string>
#include <vector>

#include "analysis/frequency_response.h"

std::string nyquistScript(const FrequencyResponse& response, const std::string& path,
                          const std::string& title, const std::string& into);
std::optional<std::string> drawNyquist(const FrequencyResponse& response, const std::string& path,
                                       const std::string& title, const std::string& into);

std::string poleZeroScript(const std::vector<std::complex<double>>& poles,
                           const std::vector<std::complex<double>>& zeros, bool discrete,
                           const std::string& path, const std::string& title,
                           const std::string& into);
std::optional<std::string> drawPoleZeroMap(const std::vector<std::complex<double>>& poles,
                                           const std::vector<std::complex<double>>& zeros,
                                           bool discrete, const std::string& path,
                                           const std::string& title, const std::string& into);
