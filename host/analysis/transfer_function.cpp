#include "analysis/transfer_function.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>

#include "analysis/frequency_evaluator.h"
#include "analysis/model_properties.h"

namespace {

using Complex = std::complex<double>;

std::vector<double> times(const std::vector<double>& a, const std::vector<double>& b) {
    std::vector<double> c(a.size() + b.size() - 1, 0.0);
    for (std::size_t i = 0; i < a.size(); ++i) {
        for (std::size_t j = 0; j < b.size(); ++j) {
            c[i + j] += a[i] * b[j];
        }
    }
    return c;
}

// The monic polynomial with these roots, highest power first, multiplied out
// in real factors: s - r for a real root, s^2 - 2 Re(r) s + |r|^2 for a pair.
// Roots with an imaginary part come in conjugate pairs (they are a real
// matrix's); when they do not, their real parts stand for them.
std::vector<double> monicOf(const std::vector<Complex>& roots) {
    const auto upper =
        std::count_if(roots.begin(), roots.end(), [](const Complex& r) { return r.imag() > 0.0; });
    const auto lower =
        std::count_if(roots.begin(), roots.end(), [](const Complex& r) { return r.imag() < 0.0; });
    std::vector<double> p{1.0};
    for (const Complex& r : roots) {
        if (upper == lower && r.imag() > 0.0) {
            p = times(p, {1.0, -2.0 * r.real(), std::norm(r)});
        } else if (upper != lower || r.imag() == 0.0) {
            p = times(p, {1.0, -r.real()});
        }
    }
    return p;
}

// p(s) by Horner's rule, and the sum of |a_k| |s|^k it is made of: their
// ratio is the evaluation's condition number.
std::pair<Complex, double> valueAt(const std::vector<double>& p, Complex s) {
    Complex v = 0.0;
    double size = 0.0;
    for (const double a : p) {
        v = v * s + a;
        size = size * std::abs(s) + std::abs(a);
    }
    return {v, size};
}

// A zero of G moved onto the root of the computed response by Newton's
// steps, G'(s) = -C (sI - A)^-2 B: the pencil places it to the system
// matrix's norm, which leaves a zero much smaller than that norm with few
// right digits. A step that does not bring |G| down is not taken.
Complex refinedZero(const FrequencyEvaluator& G, Complex z) {
    auto response = [&](Complex s, Complex* slope) {
        Eigen::MatrixXcd dG;
        const Complex g = G.at(s, &dG)(0, 0);
        *slope = dG(0, 0);
        return g;
    };
    Complex slope;
    Complex g = response(z, &slope);
    for (int i = 0; i < 8 && g != 0.0 && slope != 0.0; ++i) {
        Complex next = z - g / slope;
        if (z.imag() == 0.0) {
            next = next.real();
        }
        Complex nextSlope;
        const Complex h = response(next, &nextSlope);
        if (!(std::abs(h) < std::abs(g))) {
            break;
        }
        z = next;
        g = h;
        slope = nextSlope;
    }
    return z;
}

// Points to compare the function with the model at: on the imaginary axis at
// each root's magnitude (a little off it), and at 1 rad/s.
std::vector<double> checkFrequencies(const std::vector<Complex>& poles,
                                     const std::vector<Complex>& zeros) {
    std::vector<double> omega{1.0};
    for (const auto* roots : {&poles, &zeros}) {
        for (const Complex& r : *roots) {
            if (std::abs(r) > 0.0) {
                omega.push_back(1.37 * std::abs(r));
            }
        }
    }
    std::sort(omega.begin(), omega.end());
    omega.erase(std::unique(omega.begin(), omega.end()), omega.end());
    return omega;
}

TransferFunction refuse(std::string why) {
    return {{}, {}, std::move(why)};
}

} // namespace

std::optional<TransferFunction> transferFunctionOf(const LinearModel& given) {
    if (given.B.cols() != 1 || given.C.rows() != 1) {
        return std::nullopt;
    }
    // The same rational function of the matrices, in s or in z: it is held to
    // their response at points of the imaginary axis either way.
    LinearModel model = given;
    model.samplePeriod = 0.0;
    const double d = model.D(0, 0);
    if (!zerosDefined(model)) {
        // The input reaches no output through the states: G is D alone.
        return TransferFunction{{d}, {1.0}, {}};
    }
    const std::vector<Complex> poles = polesOf(model);
    const FrequencyEvaluator G(model);
    std::vector<Complex> zeros = zerosOf(model);
    for (Complex& z : zeros) {
        z = refinedZero(G, z);
    }
    TransferFunction tf;
    tf.denominator = monicOf(poles);
    const std::vector<double> monic = monicOf(zeros);

    // The gain: G(s) den(s) / monic(s) at each check point, the median of them.
    const std::vector<double> omega = checkFrequencies(poles, zeros);
    std::vector<double> gains;
    std::vector<Complex> responses;
    for (const double w : omega) {
        const Complex s(0.0, w);
        const Complex g = G.atFrequency(w, 0, 0);
        responses.push_back(g);
        // The products root by root, so that they stay within range.
        Complex k = g;
        for (std::size_t i = 0; i < std::max(poles.size(), zeros.size()); ++i) {
            if (i < poles.size()) {
                k *= s - poles[i];
            }
            if (i < zeros.size()) {
                k /= s - zeros[i];
            }
        }
        if (std::isfinite(k.real())) {
            gains.push_back(k.real());
        }
    }
    if (gains.empty()) {
        return refuse("its gain cannot be found: the model's response is not finite");
    }
    std::nth_element(gains.begin(), gains.begin() + static_cast<std::ptrdiff_t>(gains.size() / 2),
                     gains.end());
    const double gain = gains[gains.size() / 2];
    for (const double c : monic) {
        tf.numerator.push_back(gain * c);
    }
    for (const auto* p : {&tf.numerator, &tf.denominator}) {
        for (const double c : *p) {
            if (!std::isfinite(c)) {
                return refuse("its coefficients are not finite in a double (the products of "
                              "its roots overflow)");
            }
        }
    }
    // Held to the model: at each check point the function gives the
    // response to within what the evaluation of its polynomials can keep.
    constexpr double eps = std::numeric_limits<double>::epsilon();
    for (std::size_t i = 0; i < omega.size(); ++i) {
        const Complex s(0.0, omega[i]);
        const auto [num, numSize] = valueAt(tf.numerator, s);
        const auto [den, denSize] = valueAt(tf.denominator, s);
        const Complex g = responses[i];
        if (!std::isfinite(std::abs(g)) || std::abs(den) == 0.0 || !std::isfinite(numSize) ||
            !std::isfinite(denSize)) {
            continue; // nothing to hold it to there
        }
        const Complex value = num / den;
        const double condition =
            numSize / std::max(std::abs(num), std::numeric_limits<double>::min()) +
            denSize / std::abs(den);
        const double difference = std::abs(value - g) / std::max(std::abs(g), std::abs(value));
        if (difference > 1e-6 + 1e3 * eps * condition && std::abs(g) > 0.0) {
            return refuse(fmt::format("it does not give back the model's response at {:.6g} "
                                      "rad/s (relative difference {:.2g})",
                                      omega[i], difference));
        }
    }
    return tf;
}
