/*
 * Measures a step response while the simulation runs and reports it afterwards. checkInput refuses
 * an unsuitable input; attach then finds the final value in a separate session on the block,
 * builds the observer around it and registers it with the simulation, which feeds it during the
 * run. print reads the observer's results last. Both print and characteristics dereference
 * observer_, so they may be called only after attach has succeeded. Results go to standard output,
 * warnings and notes to standard error, so JSON output stays parseable.
 */
#include "step_info_report.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

#include "analysis/analysis_failure.h"
#include "analysis_options.h"
#include "commands.h"
#include "json_output.h"
#include "platform/diagnostics.h"

namespace {

// A value that was not measured becomes null, so its key is still present for a reader.
nlohmann::json orNull(const std::optional<double>& v) {
    return v ? nlohmann::json(*v) : nlohmann::json(nullptr);
}

// The unit belongs to the measured value; the replacement text is printed as it stands.
std::string seconds(const std::optional<double>& v, const char* otherwise) {
    return v ? fmt::format("{:.6g} s", *v) : std::string(otherwise);
}

} // namespace

// Decides by the text of describe(), which must start with "step:" including the colon, so a
// change to that text changes what is accepted here. No input at all is refused too.
std::optional<std::string> StepInfoReport::checkInput(const InputSignal* input) {
    if (input == nullptr || !input->describe().starts_with("step:")) {
        return "--stepinfo measures the response to a step: give --input step[:AMPLITUDE,TIME]";
    }
    return std::nullopt;
}

std::optional<std::pair<std::string, int>> StepInfoReport::attach(const Module& module,
                                                                  const std::string& modelName,
                                                                  const InputSignal& input,
                                                                  double start, Simulation& sim) {
    try {
        // The probe lives only inside this block and is gone before the run. observer_ is set
        // last, so a failure thrown by an earlier step leaves both this report and `sim` as they
        // were.
        BlockProbe probe(module, modelName);
        probe.open();
        probe.start(start);
        // What the step settles at: its value once it has come.
        const double amplitude = input.at(std::numeric_limits<double>::infinity());
        StepFinal final = stepFinalFromModel(probe, start, amplitude);
        probe.finish();
        observer_ = std::make_unique<StepCharacteristics>(std::move(final));
    } catch (const AnalysisFailure& e) {
        return std::pair{fmt::format("--stepinfo: {}", e.what()), exitStatusOf(e)};
    }
    // The simulation gets a plain pointer and observer_ keeps ownership: this object must outlive
    // the run, and a second attach would destroy the observer registered first.
    sim.addStepObserver(observer_.get());
    return std::nullopt;
}

bool StepInfoReport::print(bool json) const {
    const auto results = observer_->results();
    if (!results) {
        writeDiagnostic(
            stderr,
            fmt::format("blockhost run: --stepinfo: the input did not step within the run\n"));
        return false;
    }
    // A run that ends before an output settles, or at its highest sample,
    // is said so on standard error; the status stays 0.
    for (const OutputStepInfo& r : results->outputs) {
        // (A peak not reached in an output that has settled is a one-sided
        // approach to its final value, not a run cut short.)
        if (r.changes && !r.settlingTime) {
            fmt::print(stderr,
                       "blockhost run: warning: --stepinfo: {} {} by the end of the run at t = "
                       "{:.6g} s; a longer run measures it\n",
                       r.name,
                       r.peakReached ? "has not settled" : "has not reached its peak nor settled",
                       results->endTime);
        }
    }
    // A resolution above 0 marks a final value taken from the last sample; 0 means there is no
    // such limit to report.
    if (results->resolution > 0.0) {
        fmt::print(stderr,
                   "blockhost run: --stepinfo: the final value is the last sample's, so the "
                   "times are read from samples {:.6g} s apart\n",
                   results->resolution);
    }
    if (json) {
        nlohmann::json doc = nlohmann::json::object();
        for (const OutputStepInfo& r : results->outputs) {
            // Keyed by name, so outputs need distinct names or the later one replaces the earlier.
            // peak_time counts from the step and peak_at from time zero: a step at 1 s with its
            // peak 0.35 s later gives 0.35 and 1.35. Unlike the text form, an output that does not
            // change gets the full set of keys.
            doc[r.name] = {{"changes", r.changes},
                           {"step_time", results->stepTime},
                           {"rise_time", orNull(r.riseTime)},
                           {"settling_time", orNull(r.settlingTime)},
                           {"settled", r.settlingTime.has_value()},
                           {"overshoot_percent", r.overshootPercent},
                           {"peak", r.peak},
                           {"peak_time", r.peakTime},
                           {"peak_at", results->stepTime + r.peakTime},
                           {"peak_reached", r.peakReached},
                           {"final_value", r.finalValue},
                           {"final_value_from", observer_->finalNote()}};
        }
        fmt::print("{}\n", jsonText(doc));
        return true;
    }
    for (const OutputStepInfo& r : results->outputs) {
        // Rise and settling times mean nothing for an output that stays put, so it gets a short
        // line of its own.
        if (!r.changes) {
            fmt::print("{}: does not change: final value {:.6g} ({})\n", r.name, r.finalValue,
                       observer_->finalNote());
            continue;
        }
        std::string peak = fmt::format("peak {:.6g} at {:.6g} s (t = {:.6g} s)", r.peak, r.peakTime,
                                       results->stepTime + r.peakTime);
        // The highest sample is the last one here. With a settling time the output has crept up to
        // its final value from one side; without one it may still be moving, so the figure is
        // given as "so far".
        if (!r.peakReached) {
            peak = fmt::format("peak not yet reached ({} {:.6g} at the last sample, t = {:.6g} s)",
                               r.settlingTime ? "approached from one side:" : "so far", r.peak,
                               results->stepTime + r.peakTime);
        }
        fmt::print("{}: rise time {}, settling time {}, overshoot {:.4f} %{}, {}, final value "
                   "{:.6g} ({}); times from the step at t = {:.6g} s\n",
                   r.name, seconds(r.riseTime, "not reached (never 90 %)"),
                   seconds(r.settlingTime, "not reached (outside 2 % at the end)"),
                   r.overshootPercent, r.peakReached ? "" : " so far", peak, r.finalValue,
                   observer_->finalNote(), results->stepTime);
    }
    return true;
}
