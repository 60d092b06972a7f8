/*
 * Turns the numbers of a linear model into text, and its margins into JSON. The functions share no
 * state and return their result, except printMatrix, which writes matrixText's to standard output.
 * Most of them round through number(); polynomials and margins set their own precision, and the
 * JSON keeps the full doubles. A change to number() therefore shows in scalars, lists, complex
 * numbers and matrices alike.
 */
#include "model_text.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

std::string number(double v) {
    return fmt::format("{:.6g}", v);
}

std::string complexText(const std::complex<double>& c) {
    // Only an imaginary part of exactly zero is dropped; a tiny one is still shown. The sign is
    // printed apart from the size, so 1 - 2i reads "1 - 2j".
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
    // The first pass finds the widest entry of the whole matrix, the second pads every entry to it
    // on the left, so all columns are equally wide.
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
    // c[k] belongs to the power degree - k: {1, 5, 100} gives s^2 + 5 s + 100. For an empty list
    // this wraps round, but the loop does not run and the result is "0".
    const std::size_t degree = c.size() - 1;
    for (std::size_t k = 0; k < c.size(); ++k) {
        const double v = c[k];
        if (v == 0.0 && c.size() > 1) {
            continue;
        }
        const std::size_t power = degree - k;
        // The first term carries its own sign; later ones take it from the joining " + " or " - ".
        // So {-1, 2} becomes "-1 s + 2".
        const double shown = text.empty() ? v : std::abs(v);
        // Coefficients keep twelve digits, so that 1000 / (s^2 + 5 s + 100.0001)
        // is not shown as a model it is not.
        std::string term = fmt::format("{:.12g}", shown);
        // A coefficient of 1 is left out before a power but kept as the constant: {1, 0, 1} gives
        // "s^2 + 1".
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

std::string marginsText(const Margins& m, bool inHz) {
    // Converts the crossovers only: 10 rad/s is shown as 1.59155 Hz. Each margin is expected to
    // come with its crossover, which is read without a test of its own.
    const double perRadPerSecond = inHz ? 1.0 / (2.0 * std::numbers::pi) : 1.0;
    const char* unit = inHz ? "Hz" : "rad/s";
    const std::string gain = m.gainMargin
                                 ? fmt::format("gain margin {:.4f} dB ({:.6g}) at {:.6g} {}",
                                               20.0 * std::log10(*m.gainMargin), *m.gainMargin,
                                               *m.phaseCrossover * perRadPerSecond, unit)
                                 : std::string("gain margin infinite (no phase crossover)");
    const std::string phase =
        m.phaseMargin ? fmt::format("phase margin {:.4f} deg at {:.6g} {}", *m.phaseMargin,
                                    *m.gainCrossover * perRadPerSecond, unit)
                      : std::string("phase margin infinite (no gain crossover)");
    return gain + ", " + phase;
}

nlohmann::json marginsJson(const Margins& m) {
    auto orNull = [](const std::optional<double>& v) {
        return v ? nlohmann::json(*v) : nlohmann::json(nullptr);
    };
    // A missing margin is the string "infinite" and a missing crossover is null, so a reader must
    // expect either type. A gain margin of 2 is about 6.02 dB. Frequencies here are always in
    // rad/s.
    return {{"gain_margin", m.gainMargin ? nlohmann::json(*m.gainMargin) : "infinite"},
            {"gain_margin_db",
             m.gainMargin ? nlohmann::json(20.0 * std::log10(*m.gainMargin)) : "infinite"},
            {"phase_crossover_rad_s", orNull(m.phaseCrossover)},
            {"phase_margin_deg", m.phaseMargin ? nlohmann::json(*m.phaseMargin) : "infinite"},
            {"gain_crossover_rad_s", orNull(m.gainCrossover)}};
}
