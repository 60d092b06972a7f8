/*
 * Finds the one period at which a block samples its input, and converts a linear model to discrete
 * time. The two halves are independent: inputSamplePeriod reads the session's port records, while
 * discretised works on the matrices alone and takes the period as given.
 */
#include "analysis/discrete_model.h"

#include <fmt/format.h>

#include <unsupported/Eigen/MatrixFunctions>

#include <cmath>

const char* discretisationName(Discretisation method) {
    return method == Discretisation::Tustin ? "tustin" : "zoh";
}

std::optional<double> inputSamplePeriod(const BlockSession& session, std::string& why) {
    const simstruct& S = session.block().record();
    std::optional<double> period;
    for (int p = 0; p < session.numInputPorts(); ++p) {
        const double T = S.inputPorts[p].sampleTime;
        // Written as a negation so that NaN is refused along with zero and negative times.
        if (!(T > 0.0) || !std::isfinite(T)) {
            why = fmt::format("input port {} is not sampled (its sample time is {}): the block "
                              "sees its input continuously",
                              p, T);
            return std::nullopt;
        }
        if (period && *period != T) {
            why = fmt::format("the input ports have different sample times ({} s and {} s)",
                              *period, T);
            return std::nullopt;
        }
        period = T;
    }
    if (!period) {
        why = "the block has no input to sample";
    }
    return period;
}

LinearModel discretised(const LinearModel& model, double period, Discretisation method) {
    LinearModel d = model;
    d.samplePeriod = period;
    d.discretisation = discretisationName(method);
    const Eigen::Index n = model.A.rows();
    const Eigen::Index m = model.B.cols();
    if (n == 0) {
        return d;
    }
    if (method == Discretisation::ZeroOrderHold) {
        // The exponential of [A B; 0 0] T holds both results in its top rows and needs no inverse
        // of A, so integrators work too: A = 0, B = 1, T = 0.1 give 1 and 0.1.
        Eigen::MatrixXd M = Eigen::MatrixXd::Zero(n + m, n + m);
        M.topLeftCorner(n, n) = model.A * period;
        M.topRightCorner(n, m) = model.B * period;
        const Eigen::MatrixXd E = M.exp();
        d.A = E.topLeftCorner(n, n);
        d.B = E.topRightCorner(n, m);
        return d;
    }
    const Eigen::MatrixXd I = Eigen::MatrixXd::Identity(n, n);
    // This must be invertible, so A may have no eigenvalue at 2 / T. With A = -2, B = C = T = 1
    // and D = 0 it is 2, and the results are A = 0, B = C = 0.5 and D = 0.25.
    const Eigen::MatrixXd ima = I - model.A * (period / 2.0);
    const Eigen::PartialPivLU<Eigen::MatrixXd> lu(ima);
    d.A = lu.solve(I + model.A * (period / 2.0));
    d.B = lu.solve(model.B * period);
    // C times the inverse of ima, found by solving the transposed system.
    const Eigen::MatrixXd CM = Eigen::PartialPivLU<Eigen::MatrixXd>(ima.transpose())
                                   .solve(model.C.transpose())
                                   .transpose();
    d.C = CM;
    d.D = model.D + CM * model.B * (period / 2.0);
    return d;
}
