#include "model_text.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

std::string number(double v) {
    return fmt::format("{:.6g}", v);
}

std::string complexText(const std::complex<double>& c) {
    if (c.imag() == 0.0) {
        return number(c.real());
    }
    return fmt::format("{} {} {}j", number(c.real()), c.imag() < 0.0 ? "-" : "+",
                       number(std::abs(c.imag())));
}

std::string listText(const std::vector<double>& values) {
    std::string text;
    for (const double v : values) {
        text += (text.empty() ? "" : ", ") + number(v);
    }
    return "(" + text + ")";
}

std::string matrixText(const char* name, const Eigen::MatrixXd& M) {
    if (M.size() == 0) {
        return fmt::format("{} = [] ({} x {})\n", name, M.rows(), M.cols());
    }
    std::size_t width = 0;
    for (Eigen::Index i = 0; i < M.size(); ++i) {
        width = std::max(width, number(M.data()[i]).size());
    }
    std::string text = fmt::format("{} =\n", name);
    for (Eigen::Index r = 0; r < M.rows(); ++r) {
        for (Eigen::Index c = 0; c < M.cols(); ++c) {
            text += fmt::format("  {:>{}}", number(M(r, c)), width);
        }
        text += '\n';
    }
    return text;
}

void printMatrix(const char* name, const Eigen::MatrixXd& M) {
    fmt::print("{}", matrixText(name, M));
}

std::string polynomialText(const std::vector<double>& c, char variable) {
    std::string text;
    const std::size_t degree = c.size() - 1;
    for (std::size_t k = 0; k < c.size(); ++k) {
        const double v = c[k];
        if (v == 0.0 && c.size() > 1) {
            continue;
        }
        const std::size_t power = degree - k;
        const double shown = text.empty() ? v : std::abs(v);
        // Coefficients keep twelve digits, so that 1000 / (s^2 + 5 s + 100.0001)
        // is not shown as a model it is not.
        std::string term = fmt::format("{:.12g}", shown);
        if (term == "1" && power > 0) {
            term.clear();
        }
        if (power > 0) {
            if (!term.empty()) {
                term += ' ';
            }
            term += variable;
            if (power > 1) {
                term += fmt::format("^{}", power);
            }
        }
        text += text.empty() ? term : fmt::format(" {} {}", v < 0.0 ? "-" : "+", term);
    }
    return text.empty() ? "0" : text;
}
