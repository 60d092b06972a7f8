/*
 * Turns the operating-point options into a linearised block for the analysis commands, and turns a
 * failure into a message and an exit status. The typed values are checked for finiteness before
 * the module is loaded; the block is then opened, started at the chosen time, linearised and
 * finished, in that order. The option pointers that addTo keeps decide later whether typed values
 * or defaults apply. A model with a pole that is not finite is refused as the block's failure, so
 * callers get finite poles.
 */
#include "analysis_options.h"

#include <fmt/format.h>

#include <cmath>
#include <filesystem>

#include "analysis/discrete_model.h"
#include "analysis/model_properties.h"
#include "commands.h"
#include "platform/diagnostics.h"
#include "usage_errors.h"

// CLI11 keeps references to these fields and fills them when it parses, so the options object must
// stay in place until then.
void OperatingPointOptions::addTo(CLI::App& cmd) {
    cmd.add_option("--time", time, "Time of the operating point in s (default 0)")
        ->type_name("SECONDS")
        ->check(numberOf("seconds"));
    stateOption = cmd.add_option("--state", states,
                                 "States of the operating point, one number per state (default: "
                                 "the block's initial conditions)")
                      ->delimiter(',')
                      ->option_text("X0,X1,...")
                      ->check(numberOf(""));
    inputOption = cmd.add_option("--input", inputs,
                                 "Inputs of the operating point, one number per input element "
                                 "(default: 0)")
                      ->delimiter(',')
                      ->option_text("U0,U1,...")
                      ->check(numberOf(""));
}

LinearisedBlock lineariseBlock(const std::string& modulePath, const OperatingPointOptions& point) {
    if (!std::isfinite(point.time)) {
        throw AnalysisFailure(AnalysisFailure::Cause::Usage,
                              fmt::format("the time must be finite, not {}", point.time));
    }
    for (const std::vector<double>* values : {&point.states, &point.inputs}) {
        for (const double v : *values) {
            if (!std::isfinite(v)) {
                throw AnalysisFailure(AnalysisFailure::Cause::Usage,
                                      fmt::format("the operating point must be finite, not {}", v));
            }
        }
    }
    LinearisedBlock block;
    block.module = std::make_unique<Module>(modulePath);
    // The module lives on the heap, so its address stays the same when the LinearisedBlock moves
    // to the caller. It is declared before the probe there, so the probe is destroyed first.
    block.probe = std::make_unique<BlockProbe>(*block.module,
                                               std::filesystem::path(modulePath).stem().string());
    block.probe->open();
    block.probe->start(point.time);
    OperatingPoint at;
    at.time = point.time;
    // Options that were never added to a command (report's) were not given.
    const auto given = [](const CLI::Option* option) {
        return option != nullptr && option->count() > 0;
    };
    // Both defaults come from the probe, so this stands after open and start.
    at.states = given(point.stateOption) ? point.states : block.probe->initialStates();
    at.inputs = given(point.inputOption)
                    ? point.inputs
                    : std::vector<double>(block.probe->shape().inputValues(), 0.0);
    block.model = linearize(*block.probe, at);
    // A missing period is no failure here: the reason is kept, and bode raises it only when --hold
    // needs the period.
    block.inputPeriod = inputSamplePeriod(block.probe->session(), block.noInputPeriod);
    block.probe->finish();
    for (const std::complex<double>& pole : polesOf(block.model)) {
        if (!std::isfinite(pole.real()) || !std::isfinite(pole.imag())) {
            throw AnalysisFailure(AnalysisFailure::Cause::Block,
                                  fmt::format("the linear model's poles are not finite (one is "
                                              "{} + {}j): A's eigenvalues overflow",
                                              pole.real(), pole.imag()));
        }
    }
    return block;
}

// Any cause other than Block ends with the usage status.
int exitStatusOf(const AnalysisFailure& failure) {
    return failure.cause() == AnalysisFailure::Cause::Block ? EXIT_MODULE_ERROR : EXIT_USAGE;
}

void printCommandError(const char* command, const std::string& message) {
    writeDiagnostic(stderr, fmt::format("blockhost {}: {}\n", command, message));
}
