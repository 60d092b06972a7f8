/*
 * Scales a square matrix by powers of 2, after setting apart the states that need no scaling.
 * permutedAndBalanced shrinks the window [low, high) from both ends, runs balanced on what is left
 * inside, and applies the factors to the whole matrix. balanced also works alone, without the
 * permutation.
 */
#include "analysis/balancing.h"

#include <cmath>

Eigen::MatrixXd balanced(Eigen::MatrixXd A, Eigen::VectorXd* scaling) {
    const Eigen::Index n = A.rows();
    if (scaling != nullptr) {
        *scaling = Eigen::VectorXd::Ones(n);
    }
    for (bool changed = true; changed;) {
        changed = false;
        for (Eigen::Index i = 0; i < n; ++i) {
            const double column = A.col(i).lpNorm<1>() - std::abs(A(i, i));
            const double row = A.row(i).lpNorm<1>() - std::abs(A(i, i));
            // With nothing off the diagonal on one side, no factor can even out the two, and the
            // loops below would drive f to its limit.
            if (column == 0.0 || row == 0.0) {
                continue;
            }
            double f = 1.0;
            double c = column;
            while (c < row / 2.0 && f < 0x1p500) {
                c *= 4.0;
                f *= 2.0;
            }
            while (c >= row * 2.0 && f > 0x1p-500) {
                c /= 4.0;
                f /= 2.0;
            }
            // c is column times f squared, so (c + row) / f is the new off-diagonal sum. With
            // column 1 and row 64, f ends at 8 and the sum falls from 65 to 16. Demanding a 5%
            // drop keeps the sweeps from going on for negligible gains.
            if (f != 1.0 && (c + row) / f < 0.95 * (column + row)) {
                A.row(i) /= f;
                A.col(i) *= f;
                if (scaling != nullptr) {
                    (*scaling)(i) *= f;
                }
                changed = true;
            }
        }
    }
    return A;
}

PermutedBalancing permutedAndBalanced(const Eigen::MatrixXd& A) {
    const Eigen::Index n = A.rows();
    PermutedBalancing b;
    b.A = A;
    b.order.resize(static_cast<std::size_t>(n));
    for (Eigen::Index i = 0; i < n; ++i) {
        b.order[static_cast<std::size_t>(i)] = i;
    }
    auto exchange = [&](Eigen::Index i, Eigen::Index j) {
        b.A.row(i).swap(b.A.row(j));
        b.A.col(i).swap(b.A.col(j));
        std::swap(b.order[static_cast<std::size_t>(i)], b.order[static_cast<std::size_t>(j)]);
    };
    // Clear off the diagonal among places [low, high): in row i, or column i.
    auto clear = [&](Eigen::Index i, bool row) {
        for (Eigen::Index j = b.low; j < b.high; ++j) {
            if (j != i && (row ? b.A(i, j) : b.A(j, i)) != 0.0) {
                return false;
            }
        }
        return true;
    };
    b.high = n;
    for (bool found = true; found;) {
        found = false;
        // Each removal restarts the search, since other rows may become clear once a state has
        // left the window.
        for (Eigen::Index i = b.high - 1; i >= b.low && !found; --i) {
            if (clear(i, true)) {
                exchange(i, --b.high);
                found = true;
            }
        }
    }
    // Rows need no second look afterwards: a state removed here has a zero column, so the
    // remaining rows lose no nonzero entry.
    for (bool found = true; found;) {
        found = false;
        for (Eigen::Index i = b.low; i < b.high && !found; ++i) {
            if (clear(i, false)) {
                exchange(i, b.low++);
                found = true;
            }
        }
    }
    b.scaling = Eigen::VectorXd::Ones(n);
    const Eigen::Index size = b.high - b.low;
    if (size > 0) {
        Eigen::VectorXd inner;
        // The balanced block itself is dropped; its factors are kept because the blocks beside it
        // must be scaled too.
        balanced(b.A.block(b.low, b.low, size, size), &inner);
        b.scaling.segment(b.low, size) = inner;
        // Exact: the factors are powers of 2.
        b.A = b.scaling.cwiseInverse().asDiagonal() * b.A * b.scaling.asDiagonal();
    }
    return b;
}
