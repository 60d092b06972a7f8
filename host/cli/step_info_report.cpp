#include "step_info_report.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

#include "analysis/analysis_failure.h"
#include "analysis_options.h"
#include "commands.h"
#include "platform/diagnostics.h"

namespace {

nlohmann::json orNull(const std::optional<double>& v) {
    return v ? nlohmann::json(*v) : nlohmann::json(nullptr);
}

std::string seconds(const std::optional<double>& v, const char* otherwise) {
    return v ? fmt::format("{:.6g} s", *v) : std::string(otherwise);
}

} // namespace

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
    if (json) {
        nlohmann::json doc = nlohmann::json::object();
        for (const OutputStepInfo& r : *results) {
            doc[r.name] = {{"rise_time", orNull(r.riseTime)},
                           {"settling_time", orNull(r.settlingTime)},
                           {"overshoot_percent", r.overshootPercent},
                           {"peak", r.peak},
                           {"peak_time", r.peakTime},
                           {"final_value", r.finalValue},
                           {"final_value_from", observer_->finalNote()}};
        }
        fmt::print("{}\n", doc.dump(2));
        return true;
    }
    for (const OutputStepInfo& r : *results) {
        if (!r.changes) {
            fmt::print("{}: does not change: final value {:.6g} ({})\n", r.name, r.finalValue,
                       observer_->finalNote());
            continue;
        }
        fmt::print("{}: rise time {}, settling time {}, overshoot {:.4f} %, peak {:.6g} at "
                   "{:.6g} s, final value {:.6g} ({})\n",
                   r.name, seconds(r.riseTime, "none (never reached 90 %)"),
                   seconds(r.settlingTime, "none (still outside 2 % at the end)"),
                   r.overshootPercent, r.peak, r.peakTime, r.finalValue, observer_->finalNote());
    }
    return true;
}
