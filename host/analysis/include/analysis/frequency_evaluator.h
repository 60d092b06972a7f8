// G(s) = C (sI - A)^-1 B + D of a linear model at many points, each in
// O(n^2) operations after one O(n^3) reduction of A (Laub's method, as
// control toolboxes evaluate frequency responses): A permuted and balanced
// (balancing.h), then brought
// once to upper Hessenberg form H = Q^T A Q by orthogonal steps; at each
// point (sI - H) X = Q^T B is solved by elimination along the subdiagonal,
// and G = (C Q) X + D. Every frequency response, margin and check point of
// the analysis is evaluated here.
#pragma once

#include <Eigen/Dense>

#include <complex>

#include "analysis/linear_model.h"

class FrequencyEvaluator {
  public:
    explicit FrequencyEvaluator(const LinearModel& model);

    // G at a point of the s plane (of the z plane for a discrete model),
    // outputs by inputs; with `slope`, dG/ds there too.
    Eigen::MatrixXcd at(std::complex<double> point, Eigen::MatrixXcd* slope = nullptr) const;

    // G(jw), or G(exp(jwT)) for a discrete model of period T: all pairs, or one.
    Eigen::MatrixXcd atFrequency(double omega) const;
    std::complex<double> atFrequency(double omega, int output, int input) const;

  private:
    std::complex<double> pointOf(double omega) const;

    double samplePeriod_ = 0.0;
    Eigen::MatrixXd H_;  // Q^T A Q (of A balanced), upper Hessenberg
    Eigen::MatrixXd QB_; // Q^T B
    Eigen::MatrixXd CQ_; // C Q
    Eigen::MatrixXd D_;
};
