// A square matrix balanced by a diagonal similarity of powers of 2 (Parlett
// and Reinsch): each row and its column brought to the same size. What is
// computed from the balanced matrix by orthogonal steps (eigenvalues, a
// Hessenberg form) then holds to the precision of each entry rather than of
// the matrix's norm: a chain of sections over many decades keeps its small
// ones. The scaling is exact, so nothing is lost in it.
#pragma once

#include <Eigen/Dense>

#include <vector>

// D^-1 A D; `scaling` receives D's diagonal when given.
Eigen::MatrixXd balanced(Eigen::MatrixXd A, Eigen::VectorXd* scaling = nullptr);

// A brought to the form LAPACK's dgebal gives: permuted to
// [T1 X Y; 0 M Z; 0 0 T2] with T1 and T2 upper triangular (a state whose row,
// or column, is 0 off the diagonal among the states left moves to the end, or
// the front), then balanced where it is full, in M. Orthogonal steps taken on
// M alone leave the triangular parts, as in a chain of sections, exact.
struct PermutedBalancing {
    Eigen::MatrixXd A;               // D^-1 P^T A P D
    std::vector<Eigen::Index> order; // P: state order[i] is at place i
    Eigen::VectorXd scaling;         // D's diagonal, by place
    Eigen::Index low = 0, high = 0;  // M is rows and columns [low, high)
};
PermutedBalancing permutedAndBalanced(const Eigen::MatrixXd& A);
