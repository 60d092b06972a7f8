#include "check/conformance.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>
#include <filesystem>

#include "conformance_checks.h"

namespace conformance {

std::unique_ptr<HostBlock> preparedBlock(const Context& context, std::string& problem) {
    auto block = std::make_unique<HostBlock>(context.module, context.modelName);
    if (auto message = block->firstCall()) {
        problem = "the first call raised \"" + *message + "\"";
        return nullptr;
    }
    if (block->errorStatus() != nullptr) {
        problem = "the first call reported \"" + std::string(block->errorStatus()) + "\"";
        return nullptr;
    }
    if (auto refused = block->allocate()) {
        problem = "the host cannot run the declared block: " + *refused;
        return nullptr;
    }
    block->run().variableStepSolver = 0;
    block->run().fixedStepSize = MODEL_STEP;
    for (int i = 0; i < block->numSampleTimes(); ++i) {
        block->sampleHits()[i] = 1;
    }
    return block;
}

Verdict withPreparedBlock(const Context& context, const std::function<Verdict(HostBlock&)>& body) {
    std::string problem;
    std::unique_ptr<HostBlock> block = preparedBlock(context, problem);
    if (block == nullptr) {
        return fail(problem);
    }
    Verdict verdict = body(*block);
    // Whatever the check left behind is released, so that no check leaks.
    if (block->record().userData != nullptr) {
        block->callFlag(FLAG_TERMINATE);
    }
    return verdict;
}

std::string describeReport(const char* report) {
    return report == nullptr ? std::string("no report") : fmt::format("\"{}\"", report);
}

std::optional<Verdict> expectReport(const HostBlock& block, const char* expected,
                                    std::int32_t flag) {
    const char* actual = block.errorStatus();
    const bool same =
        (actual == nullptr && expected == nullptr) ||
        (actual != nullptr && expected != nullptr && std::strcmp(actual, expected) == 0);
    if (same) {
        return std::nullopt;
    }
    return failAt(flag, fmt::format("flag {}: expected {}, got {}", flag, describeReport(expected),
                                    describeReport(actual)));
}

std::string commandLineMessage(int number, const std::string& recordName) {
    const std::string identity = "MEX level2 S-function \"Zavik_sf\"";
    switch (number) {
    case 1:
        return identity + " must be called with at least 4 right hand arguments";
    case 2:
        return identity + " called with too many left hand arguments";
    case 3:
        return "The 4th right hand argument, FLAG, passed to " + identity + " must be an integer";
    case 4:
        return "Invalid flag passed to " + identity;
    default:
        return "S-function name mismatch. Name in source is \"#define S_FUNCTION_NAME Zavik_sf\", "
               "whereas name of the S-function MEX file is \"" +
               recordName + "\". The source needs to be updated";
    }
}

std::array<double, SS_NUM_SIZES> expectedCommandLineSizes(int dialogParams) {
    std::array<double, SS_NUM_SIZES> sizes{};
    sizes[SIZES_NUM_CONT_STATES] = 2;
    sizes[SIZES_NUM_SAMPLE_TIMES] = 2;
    sizes[SIZES_NUM_OUTPUT_PORTS] = 1;
    sizes[SIZES_NUM_INPUT_PORTS] = 1;
    sizes[SIZES_SLOT_30] = 1;
    sizes[SIZES_PORT_FLAGS] = PORT_FLAG_COUNT_SET;
    sizes[SIZES_VERSION] = SS_RECORD_VERSION;
    sizes[SIZES_OPTIONS] = dialogParams == 0 ? double{OPTIONS_DECLARED | OPTION_SET_BY_ENTRY}
                                             : double{OPTION_SET_BY_ENTRY};
    return sizes;
}

bool sameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

namespace {

const std::vector<Check>& allChecks() {
    static const std::vector<Check> checks = [] {
        std::vector<Check> list;
        addCommandLineChecks(list);
        addFlagChecks(list);
        addLifecycleChecks(list);
        return list;
    }();
    return checks;
}

CheckResult runOne(const Check& check, const Context& context) {
    CheckResult result;
    result.name = check.name;
    result.flag = check.flag;
    const auto started = std::chrono::steady_clock::now();
    Verdict verdict;
    try {
        verdict = check.run(context);
    } catch (const std::exception& e) {
        verdict = fail(std::string("the check stopped: ") + e.what());
    }
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    result.outcome = verdict.outcome;
    result.detail = std::move(verdict.detail);
    result.time = verdict.time;
    if (verdict.flag) {
        result.flag = verdict.flag;
    }
    return result;
}

} // namespace

} // namespace conformance

const char* checkOutcomeName(CheckOutcome outcome) {
    switch (outcome) {
    case CheckOutcome::Pass:
        return "PASS";
    case CheckOutcome::Fail:
        return "FAIL";
    case CheckOutcome::Skip:
        return "SKIP";
    }
    return "FAIL";
}

std::vector<std::string> conformanceCheckNames() {
    std::vector<std::string> names;
    for (const conformance::Check& check : conformance::allChecks()) {
        names.push_back(check.name);
    }
    return names;
}

std::vector<CheckResult> runConformance(const Module& module, const std::string& modulePath,
                                        const std::vector<std::string>& only) {
    const conformance::Context context{module, modulePath,
                                       std::filesystem::path(modulePath).stem().string()};
    std::vector<CheckResult> results;
    for (const conformance::Check& check : conformance::allChecks()) {
        if (!only.empty() && std::find(only.begin(), only.end(), check.name) == only.end()) {
            continue;
        }
        results.push_back(conformance::runOne(check, context));
    }
    return results;
}

bool allPassed(const std::vector<CheckResult>& results) {
    return std::none_of(results.begin(), results.end(),
                        [](const CheckResult& r) { return r.outcome == CheckOutcome::Fail; });
}
