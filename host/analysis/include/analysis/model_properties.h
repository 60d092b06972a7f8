// What follows from a linear model (A, B, C, D): its poles (the eigenvalues
// of A), its transmission zeros (the finite generalised eigenvalues of the
// system pencil), its DC gain, the natural frequency and damping of each
// complex pole pair (the transfer function is in transfer_function.h).
#pragma once

#include <Eigen/Dense>

#include <complex>
#include <optional>
#include <vector>

#include "analysis/linear_model.h"

// Ordered by real part, then imaginary part.
std::vector<std::complex<double>> polesOf(const LinearModel& model);

// Whether input `input` reaches output `output` at all, by the entries that
// are not 0: D itself, or a chain of states from B's column to C's row.
bool reaches(const LinearModel& model, int output, int input);

// The transmission zeros of a model with as many outputs as inputs: the
// values s at which the Rosenbrock system matrix [A - sI, B; C, D] loses
// rank. None for a model of another shape, or whose system matrix has no
// full rank at any s (zerosDefined() tells).
bool zerosDefined(const LinearModel& model);
std::vector<std::complex<double>> zerosOf(const LinearModel& model);

// -C A^-1 B + D; none when A is singular (a pole at the origin). For a
// discrete model C (I - A)^-1 B + D, none for a pole at 1.
std::optional<Eigen::MatrixXd> dcGainOf(const LinearModel& model);

// Stable: every pole in the open left half-plane.
bool isStable(const std::vector<std::complex<double>>& poles);

struct PolePair {
    std::complex<double> pole; // the one with the positive imaginary part
    double naturalFrequency = 0.0;
    double damping = 0.0;
};
std::vector<PolePair> polePairsOf(const std::vector<std::complex<double>>& poles);
