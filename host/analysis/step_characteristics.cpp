#include "analysis/step_characteristics.h"

#include <algorithm>
#include <cmath>

#include "analysis/linear_model.h"
#include "analysis/model_properties.h"
#include "sim/sample_columns.h"

namespace {

constexpr double RISE_LOW = 0.1;
constexpr double RISE_HIGH = 0.9;
constexpr double SETTLING_BAND = STEP_SETTLING_BAND;

// The time at which r first reaches `level` (r rising from 0 towards 1),
// interpolated between steps.
std::optional<double> firstReach(const std::vector<double>& tau, const std::vector<double>& r,
                                 double level) {
    for (std::size_t k = 0; k < r.size(); ++k) {
        if (r[k] >= level) {
            if (k == 0) {
                return tau[0];
            }
            return tau[k - 1] + (level - r[k - 1]) / (r[k] - r[k - 1]) * (tau[k] - tau[k - 1]);
        }
    }
    return std::nullopt;
}

} // namespace

StepFinal stepFinalFromModel(BlockProbe& probe, double time, double amplitude) {
    StepFinal final;
    OperatingPoint point{time, probe.initialStates(),
                         std::vector<double>(probe.shape().inputValues(), 0.0)};
    const LinearModel model = linearize(probe, point);
    final.before.assign(model.outputs.begin(), model.outputs.end());
    const std::vector<std::complex<double>> poles = polesOf(model);
    if (!model.rough.empty()) {
        final.note = "from the last sample: the block is not smooth at its initial point";
        return final;
    }
    if (!isStable(poles)) {
        final.note = "from the last sample: the linear model is not stable";
        return final;
    }
    // The steady state of the model under the step, and whether the block
    // agrees there (it does when it is linear).
    const Eigen::VectorXd u = Eigen::VectorXd::Constant(model.B.cols(), amplitude);
    const Eigen::VectorXd x0 = Eigen::Map<const Eigen::VectorXd>(
        point.states.data(), static_cast<Eigen::Index>(point.states.size()));
    const Eigen::VectorXd x =
        x0.size() == 0
            ? x0
            : Eigen::VectorXd(x0 - model.A.fullPivLu().solve(model.slopes + model.B * u));
    const Eigen::VectorXd y = model.outputs + model.C * (x - x0) + model.D * u;
    const std::vector<double> xs(x.begin(), x.end());
    const std::vector<double> us(u.begin(), u.end());
    const BlockProbe::Values there = probe.evaluate(time, xs, us);
    const Eigen::VectorXd slopes = Eigen::Map<const Eigen::VectorXd>(
        there.slopes.data(), static_cast<Eigen::Index>(there.slopes.size()));
    const Eigen::VectorXd outputs = Eigen::Map<const Eigen::VectorXd>(
        there.outputs.data(), static_cast<Eigen::Index>(there.outputs.size()));
    const double slopeScale = 1.0 + (model.A * (x - x0)).lpNorm<Eigen::Infinity>() +
                              (model.B * u).lpNorm<Eigen::Infinity>();
    const double outputScale = 1.0 + y.lpNorm<Eigen::Infinity>();
    if (slopes.lpNorm<Eigen::Infinity>() > 1e-6 * slopeScale ||
        (outputs - y).lpNorm<Eigen::Infinity>() > 1e-6 * outputScale) {
        final.note = "from the last sample: the block is not linear (its steady state is not the "
                     "linear model's)";
        return final;
    }
    final.values = std::vector<double>(y.begin(), y.end());
    final.note = "from the linear model's DC gain";
    return final;
}

void StepCharacteristics::begin(const RunPlan& plan) {
    inputs_ = plan.shape.inputValues();
    outputs_ = plan.shape.outputValues();
    const std::vector<std::string> names = sampleValueNames(plan.shape);
    names_.assign(names.begin() + static_cast<std::ptrdiff_t>(inputs_),
                  names.begin() + static_cast<std::ptrdiff_t>(inputs_ + outputs_));
    // Every step's sample and the final one, so that sample() allocates nothing.
    const auto rows = static_cast<std::size_t>(plan.steps) + 2;
    times_.clear();
    times_.reserve(rows);
    values_.clear();
    values_.reserve(rows * outputs_);
    before_ = final_.before;
    before_.resize(outputs_, 0.0);
    stepAt_.reset();
}

void StepCharacteristics::sample(double time, std::span<const double> values) {
    const std::span<const double> inputs = values.first(inputs_);
    const std::span<const double> outputs = values.subspan(inputs_, outputs_);
    if (!stepAt_) {
        if (std::all_of(inputs.begin(), inputs.end(), [](double v) { return v == 0.0; })) {
            std::copy(outputs.begin(), outputs.end(), before_.begin());
            return;
        }
        stepAt_ = 0;
    }
    if (times_.size() == times_.capacity()) {
        return; // the plan's steps are all there; nothing more can come
    }
    times_.push_back(time);
    values_.insert(values_.end(), outputs.begin(), outputs.end());
}

std::optional<std::vector<OutputStepInfo>> StepCharacteristics::results() const {
    if (!stepAt_ || times_.empty()) {
        return std::nullopt;
    }
    const std::size_t rows = times_.size();
    std::vector<double> tau(rows);
    for (std::size_t k = 0; k < rows; ++k) {
        tau[k] = times_[k] - times_[0];
    }
    note_ = final_.note;
    std::vector<OutputStepInfo> all;
    for (std::size_t i = 0; i < outputs_; ++i) {
        OutputStepInfo info;
        info.name = names_[i];
        std::vector<double> y(rows);
        for (std::size_t k = 0; k < rows; ++k) {
            y[k] = values_[k * outputs_ + i];
        }
        const double y0 = before_[i];
        info.stepTime = times_[0];
        info.initialValue = y0;
        info.finalValue = final_.values ? (*final_.values)[i] : y.back();
        const double change = info.finalValue - y0;
        // The highest point in the direction of the change, then the parabola's.
        std::vector<double> r(rows);
        for (std::size_t k = 0; k < rows; ++k) {
            r[k] = change != 0.0 ? (y[k] - y0) / change : 0.0;
        }
        const auto top = static_cast<std::size_t>(std::max_element(r.begin(), r.end()) - r.begin());
        info.peak = y[top];
        info.peakTime = tau[top];
        if (top > 0 && top + 1 < rows) {
            const double a = y[top - 1];
            const double b = y[top];
            const double c = y[top + 1];
            const double curvature = a - 2.0 * b + c;
            if (curvature != 0.0) {
                const double offset = 0.5 * (a - c) / curvature; // in steps, within ±0.5
                const double h = 0.5 * (tau[top + 1] - tau[top - 1]);
                info.peakTime = tau[top] + offset * h;
                info.peak = b - 0.25 * (a - c) * offset;
            }
        }
        // A change at rounding level is none: the output stays where it was.
        if (std::abs(change) <= 1e-9 * std::max({1.0, std::abs(y0), std::abs(info.finalValue)})) {
            info.changes = false;
            all.push_back(info);
            continue;
        }
        info.overshootPercent = std::max(0.0, ((info.peak - y0) / change - 1.0) * 100.0);
        const std::optional<double> low = firstReach(tau, r, RISE_LOW);
        const std::optional<double> high = firstReach(tau, r, RISE_HIGH);
        if (low && high) {
            info.riseStart = *low;
            info.riseTime = *high - *low;
        }
        // The last step outside the band; the settling time where the error
        // comes back to the band's edge after it.
        std::optional<std::size_t> outside;
        for (std::size_t k = rows; k-- > 0;) {
            if (std::abs(r[k] - 1.0) > SETTLING_BAND) {
                outside = k;
                break;
            }
        }
        if (!outside) {
            info.settlingTime = 0.0;
        } else if (*outside + 1 < rows) {
            const std::size_t k = *outside;
            const double e0 = r[k] - 1.0;
            const double e1 = r[k + 1] - 1.0;
            const double edge = e0 > 0.0 ? SETTLING_BAND : -SETTLING_BAND;
            info.settlingTime = tau[k] + (edge - e0) / (e1 - e0) * (tau[k + 1] - tau[k]);
        }
        all.push_back(info);
    }
    return all;
}
