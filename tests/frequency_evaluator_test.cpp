// The frequency evaluator against the plain solve of (sI - A) it stands
// for, on models the test blocks do not give: a full A, where the
// Hessenberg steps and the pivoting of the elimination run, and one that is
// triangular at both ends around a full middle, where the permutation and
// the steps on the middle alone meet.
#include <gtest/gtest.h>

#include <Eigen/Dense>

#include <cmath>
#include <complex>

#include "analysis/frequency_evaluator.h"

namespace {

using Complex = std::complex<double>;

// Entries of many sizes without a pattern the steps could lean on.
double entry(Eigen::Index i, Eigen::Index j, double spread) {
    return std::sin(1.7 * static_cast<double>(i) + 0.31 * static_cast<double>(j * j) + 0.5) *
           std::pow(spread, std::cos(static_cast<double>(3 * i + j)));
}

LinearModel modelOf(Eigen::Index n, Eigen::Index inputs, Eigen::Index outputs, double spread) {
    LinearModel model;
    model.A.resize(n, n);
    model.B.resize(n, inputs);
    model.C.resize(outputs, n);
    model.D.resize(outputs, inputs);
    for (Eigen::Index i = 0; i < n; ++i) {
        for (Eigen::Index j = 0; j < n; ++j) {
            model.A(i, j) = entry(i, j, spread);
        }
        for (Eigen::Index j = 0; j < inputs; ++j) {
            model.B(i, j) = entry(i + 40, j, 1.0);
        }
        for (Eigen::Index j = 0; j < outputs; ++j) {
            model.C(j, i) = entry(j + 80, i, 1.0);
        }
    }
    for (Eigen::Index i = 0; i < outputs; ++i) {
        for (Eigen::Index j = 0; j < inputs; ++j) {
            model.D(i, j) = entry(i + 120, j, 1.0);
        }
    }
    return model;
}

Eigen::MatrixXcd plainResponse(const LinearModel& model, Complex s) {
    const Eigen::Index n = model.A.rows();
    const Eigen::MatrixXcd pencil = s * Eigen::MatrixXcd::Identity(n, n) - model.A.cast<Complex>();
    return model.C.cast<Complex>() * pencil.fullPivLu().solve(model.B.cast<Complex>()) +
           model.D.cast<Complex>();
}

double relativeDifference(const Eigen::MatrixXcd& got, const Eigen::MatrixXcd& want) {
    return (got - want).norm() / want.norm();
}

TEST(FrequencyEvaluator, GivesThePlainSolveAtPointsOfThePlane) {
    LinearModel full = modelOf(12, 2, 3, 10.0);
    // Rows 0 and 1 and columns 10 and 11 cleared off the diagonal: the
    // permutation takes those states to the ends, the middle stays full.
    LinearModel ends = modelOf(12, 2, 3, 1.0);
    for (Eigen::Index j = 0; j < 12; ++j) {
        for (const Eigen::Index k : {0, 1}) {
            if (j != k) {
                ends.A(k, j) = 0.0;
            }
        }
        for (const Eigen::Index k : {10, 11}) {
            if (j != k) {
                ends.A(j, k) = 0.0;
            }
        }
    }
    struct Case {
        const char* what;
        const LinearModel* model;
    };
    const Case cases[] = {{"full", &full}, {"triangular at both ends", &ends}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const FrequencyEvaluator G(*c.model);
        for (const Complex s : {Complex(0.0, 0.01), Complex(0.0, 1.3), Complex(0.0, 250.0),
                                Complex(-0.4, 2.2), Complex(3.0, 0.0)}) {
            const Eigen::MatrixXcd want = plainResponse(*c.model, s);
            Eigen::MatrixXcd slope;
            EXPECT_LT(relativeDifference(G.at(s, &slope), want), 1e-12) << s;
            // dG/ds against a central difference of the plain solve.
            const double h = 1e-5 * std::max(1.0, std::abs(s));
            const Eigen::MatrixXcd difference =
                (plainResponse(*c.model, s + h) - plainResponse(*c.model, s - h)) / (2.0 * h);
            EXPECT_LT(relativeDifference(slope, difference), 1e-6) << s;
            if (s.real() == 0.0) {
                EXPECT_LT(relativeDifference(G.atFrequency(s.imag()), want), 1e-12) << s;
                EXPECT_LT(std::abs(G.atFrequency(s.imag(), 2, 1) - want(2, 1)),
                          1e-12 * std::abs(want(2, 1)))
                    << s;
            }
        }
    }
    // A discrete model is evaluated at z = exp(jwT).
    LinearModel discrete = full;
    discrete.samplePeriod = 0.01;
    const FrequencyEvaluator Gz(discrete);
    for (const double w : {0.1, 30.0, 300.0}) {
        EXPECT_LT(relativeDifference(Gz.atFrequency(w),
                                     plainResponse(discrete, std::polar(1.0, w * 0.01))),
                  1e-12)
            << w;
    }
}

} // namespace
