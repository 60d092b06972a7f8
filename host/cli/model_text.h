// A linear model's numbers in words, as linearize prints them and the report
// shows them: six significant digits, complex numbers as a ± bj, matrices in
// aligned columns, polynomials in s.
#pragma once

#include <Eigen/Dense>

#include <nlohmann/json.hpp>

#include <complex>
#include <string>
#include <vector>

#include "analysis/margins.h"

std::string number(double v);
std::string complexText(const std::complex<double>& c);
// "(1, 2.5)".
std::string listText(const std::vector<double>& values);
// "NAME =" and a line per row, or "NAME = [] (R x C)" for an empty matrix;
// each line ends in a line break.
std::string matrixText(const char* name, const Eigen::MatrixXd& M);
void printMatrix(const char* name, const Eigen::MatrixXd& M);
// "gain margin 6.02 dB (2) at 10 rad/s, phase margin 9.49 deg at 33 rad/s",
// "infinite (no phase crossover)" where a crossing is missing; the crossovers
// in Hz where asked, as bode --hz writes its frequencies.
std::string marginsText(const Margins& m, bool inHz = false);
nlohmann::json marginsJson(const Margins& m);
// s^2 + 5 s + 100, highest power first (in z for a discrete model's).
std::string polynomialText(const std::vector<double>& c, char variable = 's');
