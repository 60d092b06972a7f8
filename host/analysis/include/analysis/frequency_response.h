// The frequency response of a linear model, G(jw) = C (jwI - A)^-1 B + D,
// for every input-output pair, over a logarithmic grid or at chosen
// frequencies; the phase unwrapped along the frequencies, the resonance peak
// and the -3 dB bandwidth found between grid points (G evaluated by
// frequency_evaluator.h).
#pragma once

#include <complex>
#include <optional>
#include <string>
#include <vector>

#include "analysis/linear_model.h"

// `points` frequencies from `from` to `to` (both included), evenly spaced on
// a logarithmic axis.
std::vector<double> logarithmicGrid(double from, double to, int points);

// Two decades below the smallest and above the largest natural frequency of
// the poles (their magnitudes, 0 left out); 0.01 to 100 rad/s without any.
std::pair<double, double> defaultBand(const LinearModel& model);

struct PairResponse {
    int output = 0;
    int input = 0;
    std::string name;                         // "y/u", or "y1/u0" for several
    std::vector<double> magnitudeDb;          // one per frequency
    std::vector<double> phaseDeg;             // unwrapped from the first frequency on
    std::vector<std::complex<double>> values; // G itself, for the Nyquist plot
    // The highest magnitude inside the band, when it stands above both ends.
    std::optional<std::pair<double, double>> peak; // (omega, dB)
    // Where the magnitude first falls 3 dB below the DC gain's, when the DC
    // gain is finite and not 0 and that happens inside the band.
    std::optional<double> bandwidth;
};

struct FrequencyResponse {
    std::vector<double> omega; // in `unit`
    std::string unit = "rad/s";
    std::vector<PairResponse> pairs; // output-major: y0/u0, y0/u1, ...
};

// The response at `omega` (each > 0, ascending or not: the phase is unwrapped
// in the order given).
FrequencyResponse frequencyResponse(const LinearModel& model, const std::vector<double>& omega);

// The same response over a frequency axis in Hz (the peak and the bandwidth too).
FrequencyResponse inHertz(FrequencyResponse response);
