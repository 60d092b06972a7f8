#include "analysis/model_properties.h"

#include <Eigen/Eigenvalues>

#include <algorithm>
#include <cmath>

#include "analysis/magnitude.h"

namespace {

void sortRoots(std::vector<std::complex<double>>& roots) {
    std::sort(roots.begin(), roots.end(), [](const auto& a, const auto& b) {
        return a.real() != b.real() ? a.real() < b.real() : a.imag() < b.imag();
    });
}

// The monic polynomial with these roots, highest power first: the roots come
// in conjugate pairs, so what is left of the imaginary parts is rounding.
std::vector<double> polynomialOf(const Eigen::MatrixXd& A) {
    std::vector<std::complex<double>> coefficients{1.0};
    if (A.rows() > 0) {
        const Eigen::VectorXcd roots = Eigen::EigenSolver<Eigen::MatrixXd>(A, false).eigenvalues();
        for (const std::complex<double>& root : roots) {
            coefficients.push_back(0.0);
            for (std::size_t k = coefficients.size() - 1; k > 0; --k) {
                coefficients[k] -= root * coefficients[k - 1];
            }
        }
    }
    std::vector<double> real;
    for (const auto& c : coefficients) {
        real.push_back(c.real());
    }
    return real;
}

} // namespace

std::vector<std::complex<double>> polesOf(const LinearModel& model) {
    std::vector<std::complex<double>> poles;
    if (model.A.rows() > 0) {
        const Eigen::VectorXcd values =
            Eigen::EigenSolver<Eigen::MatrixXd>(model.A, false).eigenvalues();
        poles.assign(values.begin(), values.end());
    }
    sortRoots(poles);
    return poles;
}

namespace {

// The pencil [A B; C D] - s [I 0; 0 0] of a square model, at s.
Eigen::MatrixXcd systemPencil(const LinearModel& model, std::complex<double> s) {
    const Eigen::Index n = model.A.rows();
    const Eigen::Index m = model.B.cols();
    Eigen::MatrixXcd P(n + m, n + m);
    P << model.A.cast<std::complex<double>>() - s * Eigen::MatrixXcd::Identity(n, n),
        model.B.cast<std::complex<double>>(), model.C.cast<std::complex<double>>(),
        model.D.cast<std::complex<double>>();
    return P;
}

} // namespace

bool zerosDefined(const LinearModel& model) {
    if (model.B.cols() != model.C.rows()) {
        return false;
    }
    // A singular pencil (rank lost at every s, as when an input reaches
    // nothing) has no zeros to speak of: at a point no zero or pole is
    // likely to sit on, its rank is full for a regular one.
    const Eigen::Index size = model.A.rows() + model.B.cols();
    return size == 0 ||
           Eigen::FullPivLU<Eigen::MatrixXcd>(systemPencil(model, {0.7311, 1.3717})).rank() == size;
}

std::vector<std::complex<double>> zerosOf(const LinearModel& model) {
    std::vector<std::complex<double>> zeros;
    const Eigen::Index n = model.A.rows();
    const Eigen::Index m = model.B.cols();
    if (!zerosDefined(model) || n == 0) {
        return zeros;
    }
    // [A B; C D] - s [I 0; 0 0]: its generalised eigenvalues (alpha / beta)
    // are the zeros where beta is not 0, and infinite otherwise.
    Eigen::MatrixXd M(n + m, n + m);
    M << model.A, model.B, model.C, model.D;
    Eigen::MatrixXd N = Eigen::MatrixXd::Zero(n + m, n + m);
    N.topLeftCorner(n, n).setIdentity();
    Eigen::GeneralizedEigenSolver<Eigen::MatrixXd> solver(M, N, false);
    const double scale = std::max(1.0, M.norm());
    const Eigen::VectorXcd alphas = solver.alphas();
    const Eigen::VectorXd betas = solver.betas();
    for (Eigen::Index i = 0; i < alphas.size(); ++i) {
        // A beta at rounding level against the pencil's size is an infinite value.
        if (std::abs(betas(i)) > 1e-10 * std::max(scale, std::abs(alphas(i)))) {
            zeros.push_back(alphas(i) / betas(i));
        }
    }
    sortRoots(zeros);
    return zeros;
}

std::optional<Eigen::MatrixXd> dcGainOf(const LinearModel& model) {
    if (model.A.rows() == 0) {
        return model.D;
    }
    const Eigen::FullPivLU<Eigen::MatrixXd> lu(model.A);
    if (!lu.isInvertible()) {
        return std::nullopt;
    }
    return Eigen::MatrixXd(model.D - model.C * lu.solve(model.B));
}

bool isStable(const std::vector<std::complex<double>>& poles) {
    return std::all_of(poles.begin(), poles.end(), [](const auto& p) { return p.real() < 0.0; });
}

std::vector<PolePair> polePairsOf(const std::vector<std::complex<double>>& poles) {
    std::vector<PolePair> pairs;
    for (const std::complex<double>& p : poles) {
        if (p.imag() > 0.0) {
            const double wn = magnitude(p);
            pairs.push_back({p, wn, -p.real() / wn});
        }
    }
    return pairs;
}

// For one input and one output, det(sI - A + BC) = det(sI - A) (1 + G0(s))
// with G0 = C (sI - A)^-1 B, so G0's numerator is the difference of the two
// characteristic polynomials, and D adds D det(sI - A).
std::optional<TransferFunction> transferFunctionOf(const LinearModel& model) {
    if (model.B.cols() != 1 || model.C.rows() != 1) {
        return std::nullopt;
    }
    TransferFunction tf;
    tf.denominator = polynomialOf(model.A);
    const std::vector<double> closed = polynomialOf(model.A - model.B * model.C);
    const double d = model.D(0, 0);
    double largest = 0.0;
    for (std::size_t k = 0; k < closed.size(); ++k) {
        tf.numerator.push_back(closed[k] - tf.denominator[k] + d * tf.denominator[k]);
        largest = std::max(largest, std::abs(tf.numerator.back()));
    }
    // The leading powers cancel but for rounding; what is left of them goes.
    for (double& c : tf.numerator) {
        if (std::abs(c) <= 1e-9 * largest) {
            c = 0.0;
        }
    }
    while (tf.numerator.size() > 1 && tf.numerator.front() == 0.0) {
        tf.numerator.erase(tf.numerator.begin());
    }
    return tf;
}
