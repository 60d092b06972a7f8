/*
 * Measures how each output of a block answers a step at its inputs: rise, peak, overshoot and
 * settling. stepFinalFromModel first tries to predict the values before and after the step from
 * the linear model. The run then goes through begin, once, and sample, in time order. With
 * predicted final values the samples go straight to one StepTracker per output; without them they
 * are kept, thinned as the run grows, and results feeds them to trackers made with the last sample
 * as final value.
 */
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

} // namespace

// Leaves values empty and gives the reason in note whenever the prediction cannot be trusted;
// before is filled in either way. A block without states has no poles, so it counts as stable and
// goes on to the comparison.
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
    // At rest 0 = slopes + A (x - x0) + B u, solved here for x. With A = -2, B = 4, no slope at x0
    // and u = 1, x is x0 + 2. The stability test above comes first because it rules out a pole at
    // 0, for which A has no inverse.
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
    // The slope at rest is what remains when these terms cancel, so the tolerance grows with their
    // size; the 1 keeps it above zero when they vanish.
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

// Samples must come in time order. r is the output's progress, 0 at the value before the step and
// 1 at the final value, so rising and falling steps share the tests below. With no change r stays
// 0, and result() returns before using what follows from it.
void StepTracker::add(double tau, double y) {
    const double change = final_ - before_;
    const Point point{tau, y, change != 0.0 ? (y - before_) / change : 0.0};
    // Straight line between the last sample and this one: from r = 0 at 1.0 s to r = 0.4 at 1.4 s,
    // the level 0.1 is met at 1.1 s. The first sample has nothing before it, so its own time
    // stands.
    auto crossing = [&](double level) {
        if (count_ == 0 || point.r == last_.r) {
            return point.tau;
        }
        return last_.tau + (level - last_.r) / (point.r - last_.r) * (point.tau - last_.tau);
    };
    // Set once: a later dip below the level and back does not move the time.
    if (!low_ && point.r >= RISE_LOW) {
        low_ = crossing(RISE_LOW);
    }
    if (!high_ && point.r >= RISE_HIGH) {
        high_ = crossing(RISE_HIGH);
    }
    // The highest point in the direction of the change, with its neighbours.
    if (count_ == 0 || point.r > top_.r) {
        // A strict comparison, so on a flat top the first sample stays the peak. A new top drops
        // the old right neighbour, and topHasAfter_ stays false if the run ends while the output
        // is still climbing.
        topBefore_ = count_ == 0 ? point : last_;
        top_ = point;
        topHasAfter_ = false;
    } else if (!topHasAfter_) {
        topAfter_ = point;
        topHasAfter_ = true;
    }
    // Outside the band: the settling time is where the error comes back to
    // the band's edge after the last such sample.
    const double error = point.r - 1.0;
    if (std::abs(error) > SETTLING_BAND) {
        everOutside_ = true;
        outsideAtEnd_ = true;
    } else if (outsideAtEnd_) {
        // The last sample was outside the band and this one is not, so the two errors differ and
        // the division is defined. With a band of 0.02, an error of 0.06 at 2.0 s and 0.01 at 2.1
        // s give 2.08 s. The sign of e0 picks the edge it came in through.
        const double e0 = last_.r - 1.0;
        const double edge = e0 > 0.0 ? SETTLING_BAND : -SETTLING_BAND;
        outsideEdge_ = last_.tau + (edge - e0) / (error - e0) * (point.tau - last_.tau);
        outsideAtEnd_ = false;
    }
    last_ = point;
    ++count_;
}

OutputStepInfo StepTracker::result() const {
    OutputStepInfo info;
    info.initialValue = before_;
    info.finalValue = final_;
    const double change = final_ - before_;
    info.peak = top_.y;
    info.peakTime = top_.tau;
    info.peakReached = topHasAfter_;
    // A parabola through the top sample and its neighbours places the peak between samples. For
    // 1.0, 1.2, 1.1 the curvature is -0.3, the offset 0.167 steps and the peak 1.204. A top at the
    // first sample has no earlier neighbour and is left as sampled.
    if (topHasAfter_ && top_.tau > topBefore_.tau) {
        const double a = topBefore_.y;
        const double b = top_.y;
        const double c = topAfter_.y;
        const double curvature = a - 2.0 * b + c;
        if (curvature != 0.0) {
            const double offset = 0.5 * (a - c) / curvature; // in steps, within ±0.5
            const double h = 0.5 * (topAfter_.tau - topBefore_.tau);
            info.peakTime = top_.tau + offset * h;
            info.peak = b - 0.25 * (a - c) * offset;
        }
    }
    // A change within 1e-9 of the output's values (the precision of a final
    // value from the linear model) is none: the output stays where it was.
    // Relative, so that a small output's whole change is not taken for one.
    if (std::abs(change) <= 1e-9 * std::max(std::abs(before_), std::abs(final_))) {
        info.changes = false;
        return info;
    }
    // Dividing by the signed change serves falling steps too: from 5 to 3 with a peak of 2.8 gives
    // -2.2 / -2 - 1, or 10 %.
    info.overshootPercent = std::max(0.0, ((info.peak - before_) / change - 1.0) * 100.0);
    if (low_ && high_) {
        info.riseStart = *low_;
        info.riseTime = *high_ - *low_;
    }
    // Never outside means settled from the start; still outside at the last sample leaves the
    // settling time unset.
    if (!everOutside_) {
        info.settlingTime = 0.0;
    } else if (!outsideAtEnd_) {
        info.settlingTime = outsideEdge_;
    }
    return info;
}

void StepCharacteristics::begin(const RunPlan& plan) {
    inputs_ = plan.shape.inputValues();
    outputs_ = plan.shape.outputValues();
    const std::vector<std::string> names = sampleValueNames(plan.shape);
    // A row of sample values holds the inputs first and the outputs after them, as sample() splits
    // it.
    names_.assign(names.begin() + static_cast<std::ptrdiff_t>(inputs_),
                  names.begin() + static_cast<std::ptrdiff_t>(inputs_ + outputs_));
    before_ = final_.before;
    before_.resize(outputs_, 0.0);
    stepTime_.reset();
    trackers_.clear();
    trackers_.reserve(outputs_);
    // Reserved here, so that sample() allocates nothing.
    kept_.clear();
    if (!final_.values) {
        kept_.reserve(KEPT_SAMPLES * (1 + outputs_));
    }
    lastRow_.assign(1 + outputs_, 0.0);
    stride_ = 1;
    seen_ = 0;
}

// The kept rows are those whose sample number is a multiple of stride_. lastRow_ is written before
// the thinning, so results() has the newest sample even when it is not kept.
void StepCharacteristics::keep(double time, std::span<const double> outputs) {
    lastRow_[0] = time;
    std::copy(outputs.begin(), outputs.end(), lastRow_.begin() + 1);
    if (seen_++ % stride_ != 0) {
        return;
    }
    const std::size_t row = 1 + outputs_;
    if (kept_.size() == KEPT_SAMPLES * row) {
        // Full: every other sample goes, and from now on every other one is kept.
        std::size_t into = 0;
        for (std::size_t from = 0; from < kept_.size(); from += 2 * row) {
            std::copy_n(kept_.begin() + static_cast<std::ptrdiff_t>(from), row,
                        kept_.begin() + static_cast<std::ptrdiff_t>(into));
            into += row;
        }
        kept_.resize(into);
        stride_ *= 2;
        // The sample that found the store full must fit the doubled stride as well. With room for
        // 5, samples 0 to 4 shrink to 0, 2, 4 and sample 5 is dropped; with room for 4, samples 0
        // and 2 stay and sample 4 joins them.
        if ((seen_ - 1) % stride_ != 0) {
            return;
        }
    }
    kept_.insert(kept_.end(), lastRow_.begin(), lastRow_.end());
}

void StepCharacteristics::sample(double time, std::span<const double> values) {
    const std::span<const double> inputs = values.first(inputs_);
    const std::span<const double> outputs = values.subspan(inputs_, outputs_);
    if (!stepTime_) {
        // Until an input leaves 0, before_ follows the outputs and so replaces the predicted
        // value. From the step on it is fixed, and inputs going back to 0 do not start over.
        if (std::all_of(inputs.begin(), inputs.end(), [](double v) { return v == 0.0; })) {
            std::copy(outputs.begin(), outputs.end(), before_.begin());
            return;
        }
        stepTime_ = time;
        if (final_.values) {
            for (std::size_t i = 0; i < outputs_; ++i) {
                trackers_.emplace_back(before_[i], (*final_.values)[i]);
            }
        }
    }
    lastTime_ = time;
    if (final_.values) {
        for (std::size_t i = 0; i < outputs_; ++i) {
            trackers_[i].add(time - *stepTime_, outputs[i]);
        }
    } else {
        keep(time, outputs);
    }
}

std::optional<StepInfo> StepCharacteristics::results() const {
    if (!stepTime_) {
        return std::nullopt;
    }
    StepInfo info;
    info.stepTime = *stepTime_;
    info.endTime = lastTime_;
    // Works on a copy, so asking for results does not disturb a run that goes on.
    std::vector<StepTracker> trackers = trackers_;
    if (!final_.values) {
        // The final values are the last sample's; the kept samples, and the
        // last one after them, are fed to the trackers now.
        const std::size_t row = 1 + outputs_;
        for (std::size_t i = 0; i < outputs_; ++i) {
            trackers.emplace_back(before_[i], lastRow_[1 + i]);
        }
        for (std::size_t k = 0; k < kept_.size(); k += row) {
            for (std::size_t i = 0; i < outputs_; ++i) {
                trackers[i].add(kept_[k] - info.stepTime, kept_[k + 1 + i]);
            }
        }
        // Added unless its time is already that of the last kept row, so the sample is not fed
        // twice.
        if (kept_.empty() || kept_[kept_.size() - row] != lastRow_[0]) {
            for (std::size_t i = 0; i < outputs_; ++i) {
                trackers[i].add(lastRow_[0] - info.stepTime, lastRow_[1 + i]);
            }
        }
        if (stride_ > 1 && kept_.size() >= 2 * row) {
            info.resolution = kept_[row] - kept_[0];
        }
    }
    for (std::size_t i = 0; i < outputs_; ++i) {
        OutputStepInfo output = trackers[i].result();
        output.name = names_[i];
        output.stepTime = info.stepTime;
        info.outputs.push_back(std::move(output));
    }
    return info;
}
