// The FMU's internal grid, t0 + k*step, and the importer's communication
// points on it. Importers compute their points in their own way (t0 + n*h,
// or t += h at every step, with the last step shortened to the stop time), so
// a point is taken to the nearest grid point when it lies within a small
// fraction of the internal step of it, whatever the time: far enough for the
// rounding of a summed time over a long run, too near for a stale point (a
// whole step away) to pass.
#pragma once

#include <cmath>
#include <cstdint>

class CommunicationGrid {
  public:
    // How near a communication point must lie to a grid point, in internal steps.
    static constexpr double TOLERANCE = 0.01;
    // The most internal steps one communication step may take.
    static constexpr std::int64_t MAX_STEPS_PER_CALL = 100'000'000;

    enum class Problem { None, NotAtTime, NotPositive, NotWhole, TooMany, NotRepresentable };
    struct Count {
        std::int64_t steps = 0; // internal steps to the end of the communication step
        Problem problem = Problem::None;
    };

    explicit CommunicationGrid(double step);

    // The internal steps that take grid point k of the grid from t0 to the
    // end of the communication step from t by h. A step that ends where the
    // FMU stands (an importer's last, shortened step) takes none. When the
    // end lies as near the point the last count of one step or more would
    // reach (the step size repeats, to the tolerance), no division or
    // rounding is made: the tolerance is below half a step, so that point is
    // the nearest, and h is positive, since t lies as near the point a whole
    // step or more before it. (The division it saves is on the path of every
    // step: FMU x_fmu_floor at doStep(0.001) 2.29 to 1.67, at 0.01 1.64 to 1.26.)
    Count count(double t0, std::int64_t k, double t, double h) {
        const double now = t0 + static_cast<double>(k) * step_;
        if (!(std::abs(t - now) <= tolerance_)) {
            return {0, Problem::NotAtTime};
        }
        const double end = t + h;
        if (std::abs(end - (now + lastSpan_)) <= tolerance_ && std::abs(end) <= maxTime_) {
            return {lastCount_, Problem::None};
        }
        return countAnew(t0, k, end, h);
    }

    // Whether times near t still lie further apart than the tolerance
    // allows to tell grid points apart; false for NaN and ±inf.
    bool representable(double t) const { return std::abs(t) <= maxTime_; }
    double maxTime() const { return maxTime_; }
    double step() const { return step_; }

  private:
    Count countAnew(double t0, std::int64_t k, double end, double h);

    double step_;
    double tolerance_;
    double maxTime_;
    // The internal steps the last step of one step or more took, and their span.
    std::int64_t lastCount_ = 1;
    double lastSpan_;
};
