#include "analysis/frequency_evaluator.h"

#include <Eigen/Eigenvalues>

#include <cmath>
#include <vector>

#include "analysis/balancing.h"

namespace {

using Complex = std::complex<double>;
using RowMajorMatrix = Eigen::Matrix<Complex, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;

// |re| + |im|, the size LAPACK's pivot search compares: std::abs of a
// complex value calls the C library's hypot, whose last bit differs between
// glibc releases, and a pivot chosen by it could too.
double size(Complex z) {
    return std::fabs(z.real()) + std::fabs(z.imag());
}

// sI - H for an upper Hessenberg H, as L U with row exchanges between
// neighbours: Gaussian elimination with partial pivoting that only has the
// subdiagonal to clear, n^2 / 2 operations. Eigen factors dense and banded
// matrices only; its complex Schur form, which would leave a triangular solve
// alone, takes its shifts from a complex square root, and that calls hypot.
class HessenbergLu {
  public:
    HessenbergLu(const Eigen::MatrixXd& H, Complex s)
        : u_(-H.cast<Complex>()), swapped_(static_cast<std::size_t>(H.rows()), false),
          multiplier_(static_cast<std::size_t>(H.rows()), Complex(0.0)) {
        const Eigen::Index n = u_.rows();
        u_.diagonal().array() += s;
        for (Eigen::Index k = 0; k + 1 < n; ++k) {
            const auto step = static_cast<std::size_t>(k);
            if (size(u_(k + 1, k)) > size(u_(k, k))) {
                u_.row(k).tail(n - k).swap(u_.row(k + 1).tail(n - k));
                swapped_[step] = true;
            }
            if (u_(k + 1, k) != 0.0) {
                const Complex l = u_(k + 1, k) / u_(k, k);
                u_.row(k + 1).tail(n - k - 1) -= l * u_.row(k).tail(n - k - 1);
                u_(k + 1, k) = 0.0;
                multiplier_[step] = l;
            }
        }
    }

    // x := (sI - H)^-1 x. (A column at a time: Eigen's solve for a matrix
    // of columns packs the triangle for a matrix product first, which took
    // 57% of the time of a 200-state model's margins.)
    void solveInPlace(Eigen::VectorXcd& x) const {
        for (Eigen::Index k = 0; k + 1 < u_.rows(); ++k) {
            const auto step = static_cast<std::size_t>(k);
            if (swapped_[step]) {
                std::swap(x(k), x(k + 1));
            }
            if (multiplier_[step] != 0.0) {
                x(k + 1) -= multiplier_[step] * x(k);
            }
        }
        u_.triangularView<Eigen::Upper>().solveInPlace(x);
    }

  private:
    RowMajorMatrix u_;
    std::vector<bool> swapped_;
    std::vector<Complex> multiplier_;
};

} // namespace

FrequencyEvaluator::FrequencyEvaluator(const LinearModel& model)
    : samplePeriod_(model.samplePeriod), D_(model.D) {
    if (model.A.rows() == 0) {
        return;
    }
    const PermutedBalancing b = permutedAndBalanced(model.A);
    const Eigen::Index n = b.A.rows();
    const Eigen::Index size = b.high - b.low;
    // D^-1 P^T B and C P D, exact: the scaling is by powers of 2.
    Eigen::MatrixXd B(n, model.B.cols());
    Eigen::MatrixXd C(model.C.rows(), n);
    for (Eigen::Index i = 0; i < n; ++i) {
        const Eigen::Index state = b.order[static_cast<std::size_t>(i)];
        B.row(i) = model.B.row(state) / b.scaling(i);
        C.col(i) = model.C.col(state) * b.scaling(i);
    }
    H_ = b.A;
    if (size > 2) {
        // Q taken on the full part M alone, applied to the rows above it
        // and the columns after it; the triangular parts stay as they are.
        const Eigen::HessenbergDecomposition<Eigen::MatrixXd> hessenberg(
            b.A.block(b.low, b.low, size, size));
        const Eigen::MatrixXd Q = hessenberg.matrixQ();
        H_.block(b.low, b.low, size, size) = hessenberg.matrixH();
        H_.block(0, b.low, b.low, size) = b.A.block(0, b.low, b.low, size) * Q;
        H_.block(b.low, b.high, size, n - b.high) =
            Q.transpose() * b.A.block(b.low, b.high, size, n - b.high);
        B.middleRows(b.low, size) = Q.transpose() * B.middleRows(b.low, size);
        C.middleCols(b.low, size) = C.middleCols(b.low, size) * Q;
    }
    QB_ = B;
    CQ_ = C;
}

Eigen::MatrixXcd FrequencyEvaluator::at(Complex point, Eigen::MatrixXcd* slope) const {
    if (H_.rows() == 0) {
        if (slope != nullptr) {
            *slope = Eigen::MatrixXcd::Zero(D_.rows(), D_.cols());
        }
        return D_.cast<Complex>();
    }
    const HessenbergLu lu(H_, point);
    Eigen::MatrixXcd X(QB_.rows(), QB_.cols());
    Eigen::MatrixXcd Y(QB_.rows(), QB_.cols());
    for (Eigen::Index j = 0; j < QB_.cols(); ++j) {
        Eigen::VectorXcd x = QB_.col(j).cast<Complex>();
        lu.solveInPlace(x);
        X.col(j) = x;
        if (slope != nullptr) {
            lu.solveInPlace(x);
            Y.col(j) = x;
        }
    }
    if (slope != nullptr) {
        // G'(s) = -C (sI - A)^-2 B.
        *slope = -CQ_.cast<Complex>() * Y;
    }
    return CQ_.cast<Complex>() * X + D_.cast<Complex>();
}

Eigen::MatrixXcd FrequencyEvaluator::atFrequency(double omega) const {
    return at(pointOf(omega));
}

Complex FrequencyEvaluator::atFrequency(double omega, int output, int input) const {
    if (H_.rows() == 0) {
        return D_(output, input);
    }
    const HessenbergLu lu(H_, pointOf(omega));
    Eigen::VectorXcd x = QB_.col(input).cast<Complex>();
    lu.solveInPlace(x);
    return CQ_.row(output).cast<Complex>().dot(x) + D_(output, input);
}

Complex FrequencyEvaluator::pointOf(double omega) const {
    // s = jw, or z = exp(jwT) for a discrete model.
    return samplePeriod_ > 0.0 ? std::polar(1.0, omega * samplePeriod_) : Complex(0.0, omega);
}
