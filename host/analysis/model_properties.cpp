#include "analysis/model_properties.h"

#include <Eigen/Eigenvalues>

#include <algorithm>
#include <cmath>

#include "analysis/balancing.h"
#include "analysis/magnitude.h"

namespace {

void sortRoots(std::vector<std::complex<double>>& roots) {
    std::sort(roots.begin(), roots.end(), [](const auto& a, const auto& b) {
        return a.real() != b.real() ? a.real() < b.real() : a.imag() < b.imag();
    });
}

} // namespace

std::vector<std::complex<double>> polesOf(const LinearModel& model) {
    std::vector<std::complex<double>> poles;
    // First the eigenvalues a permutation to triangular form would show on
    // the diagonal: a state whose row, or column, is 0 but for the diagonal
    // among the states left (as in a chain) is an eigenvalue exactly.
    std::vector<Eigen::Index> left(static_cast<std::size_t>(model.A.rows()));
    for (std::size_t i = 0; i < left.size(); ++i) {
        left[i] = static_cast<Eigen::Index>(i);
    }
    for (bool found = true; found;) {
        found = false;
        for (std::size_t k = 0; k < left.size() && !found; ++k) {
            const Eigen::Index i = left[k];
            bool rowClear = true;
            bool columnClear = true;
            for (const Eigen::Index j : left) {
                rowClear = rowClear && (j == i || model.A(i, j) == 0.0);
                columnClear = columnClear && (j == i || model.A(j, i) == 0.0);
            }
            if (rowClear || columnClear) {
                poles.emplace_back(model.A(i, i), 0.0);
                left.erase(left.begin() + static_cast<std::ptrdiff_t>(k));
                found = true;
            }
        }
    }
    if (!left.empty()) {
        Eigen::MatrixXd rest(static_cast<Eigen::Index>(left.size()),
                             static_cast<Eigen::Index>(left.size()));
        for (std::size_t r = 0; r < left.size(); ++r) {
            for (std::size_t c = 0; c < left.size(); ++c) {
                rest(static_cast<Eigen::Index>(r), static_cast<Eigen::Index>(c)) =
                    model.A(left[r], left[c]);
            }
        }
        const Eigen::VectorXcd values =
            Eigen::EigenSolver<Eigen::MatrixXd>(balanced(rest), false).eigenvalues();
        poles.insert(poles.end(), values.begin(), values.end());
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

bool reaches(const LinearModel& model, int output, int input) {
    if (model.D(output, input) != 0.0) {
        return true;
    }
    const Eigen::Index n = model.A.rows();
    std::vector<bool> reached(static_cast<std::size_t>(n), false);
    std::vector<Eigen::Index> open;
    for (Eigen::Index i = 0; i < n; ++i) {
        if (model.B(i, input) != 0.0) {
            reached[static_cast<std::size_t>(i)] = true;
            open.push_back(i);
        }
    }
    while (!open.empty()) {
        const Eigen::Index j = open.back();
        open.pop_back();
        if (model.C(output, j) != 0.0) {
            return true;
        }
        for (Eigen::Index i = 0; i < n; ++i) {
            if (model.A(i, j) != 0.0 && !reached[static_cast<std::size_t>(i)]) {
                reached[static_cast<std::size_t>(i)] = true;
                open.push_back(i);
            }
        }
    }
    return false;
}

bool zerosDefined(const LinearModel& model) {
    if (model.B.cols() != model.C.rows()) {
        return false;
    }
    // One input and one output: the pencil is singular exactly when the
    // input reaches nothing, and a rank measured on it would take a chain of
    // poles over many decades for that (its pivots span their product).
    if (model.B.cols() == 1) {
        return reaches(model, 0, 0);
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
    const Eigen::VectorXcd alphas = solver.alphas();
    const Eigen::VectorXd betas = solver.betas();
    // The orthogonal steps keep the betas on the scale of N (its norm sqrt(n)):
    // one at rounding level there is an infinite value. (Held against M's
    // norm instead, a zero far below it, as in a chain of fast sections, is lost.)
    const double infinite = 1e-12 * N.norm();
    for (Eigen::Index i = 0; i < alphas.size(); ++i) {
        if (std::abs(betas(i)) > infinite) {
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
    // G(0) = D - C A^-1 B, or G(1) = D + C (I - A)^-1 B for a discrete model.
    const bool discrete = model.samplePeriod > 0.0;
    const Eigen::MatrixXd M =
        discrete
            ? Eigen::MatrixXd(Eigen::MatrixXd::Identity(model.A.rows(), model.A.cols()) - model.A)
            : Eigen::MatrixXd(-model.A);
    const Eigen::FullPivLU<Eigen::MatrixXd> lu(M);
    if (!lu.isInvertible()) {
        return std::nullopt;
    }
    return Eigen::MatrixXd(model.D + model.C * lu.solve(model.B));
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
