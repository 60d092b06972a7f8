/*
 * Runs the battery of conformance checks on a module and reports a result for each. runConformance
 * makes a job of each chosen check and hands the jobs to child processes; there runOne loads the
 * module if needed, runs the check and returns a Verdict, which travels back as JSON text and is
 * reported in the order the checks were asked for. A child that ends without a readable result
 * becomes a failed check, so a crash in the module costs one check and not the battery. The
 * functions at the top are shared helpers for the checks themselves.
 */
#include "check/conformance.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string_view>

#include <fmt/printf.h>

#include "check_patterns.h"
#include "conformance_checks.h"
#include "gateway_messages.h"
#include "platform/child_runs.h"
#include "platform/file_names.h"
#include "platform/module_file.h"
#include "sim/fp_environment.h"
#include "sim/message_text.h"

namespace conformance {

double hostStep(const Context& context) {
    return context.theBlock ? MODEL_FIXED_STEP_SIZE : PROTOCOL_STEP;
}

// Gives back a block ready for flag calls, or null with the reason in problem. The steps depend on
// each other: the sizes declared by the first call are read by allocate(), and an error from
// either call path ends the preparation early.
std::unique_ptr<HostBlock> preparedBlock(const Context& context, std::string& problem) {
    auto block = std::make_unique<HostBlock>(*context.module, context.modelName);
    if (auto message = block->firstCall()) {
        problem = "the first call ended with the error " + quotedMessage(*message);
        return nullptr;
    }
    if (block->errorStatus() != nullptr) {
        problem = "the first call reported " + quotedMessage(block->errorStatus());
        return nullptr;
    }
    if (auto refused = block->allocate()) {
        problem = "the host cannot run the declared block: " + *refused;
        return nullptr;
    }
    block->runInfo().variableStepSolver = 0;
    block->runInfo().fixedStepSize = hostStep(context);
    // Marks each sample time as hit, so that the block treats the coming calls as due at all its
    // rates.
    for (int i = 0; i < block->numSampleTimes(); ++i) {
        block->sampleHits()[i] = 1;
    }
    return block;
}

// A block that cannot be prepared fails the check without running the body. The verdict is taken
// before the clean-up, so what the terminate call reports does not alter it.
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
    return report == nullptr ? std::string("no report") : quotedMessage(report);
}

// Gives nothing when the block's report is as expected, else the failing verdict to return. A null
// expected means that no report may be there; two reports are compared by their text, not by
// pointer.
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

// Asks from both sides: the module must accept its own name and must end the first call with an
// error for another name. A module that takes any name passes the first test and fails the second,
// so it is not taken for the block.
bool isTheBlock(const Module& module) {
    HostBlock named(module, S_FUNCTION_NAME);
    if (named.firstCall() || named.errorStatus() != nullptr) {
        return false;
    }
    HostBlock other(module, std::string("Not_") + S_FUNCTION_NAME);
    return other.firstCall().has_value();
}

// Numbers 1 to 4 carry the block's identity text; any other number gives the name mismatch, the
// one message that uses recordName.
std::string commandLineMessage(int number, const std::string& recordName) {
    const std::string identity = fmt::sprintf(MSG_IDENTITY, S_FUNCTION_NAME);
    switch (number) {
    case 1:
        return fmt::sprintf(MSG_TOO_FEW_RHS, identity);
    case 2:
        return fmt::sprintf(MSG_TOO_MANY_LHS, identity);
    case 3:
        return fmt::sprintf(MSG_FLAG_NOT_INTEGER, identity);
    case 4:
        return fmt::sprintf(MSG_INVALID_FLAG_PASSED, identity);
    default:
        return fmt::sprintf(MSG_NAME_MISMATCH, S_FUNCTION_NAME, recordName);
    }
}

// Entries not set here are expected to be 0, from the value initialisation.
std::array<double, SS_NUM_SIZES> expectedCommandLineSizes(int dialogParams) {
    std::array<double, SS_NUM_SIZES> sizes{};
    sizes[SIZES_NUM_CONT_STATES] = MODEL_NUM_CONT_STATES;
    sizes[SIZES_NUM_SAMPLE_TIMES] = MODEL_NUM_SAMPLE_TIMES;
    sizes[SIZES_NUM_OUTPUT_PORTS] = MODEL_NUM_OUTPUT_PORTS;
    sizes[SIZES_NUM_INPUT_PORTS] = MODEL_NUM_INPUT_PORTS;
    sizes[SIZES_NUM_DIALOG_PARAMS] = MODEL_NUM_DIALOG_PARAMS;
    sizes[SIZES_SLOT_30] = 1;
    sizes[SIZES_PORT_FLAGS] = PORT_FLAG_COUNT_SET;
    sizes[SIZES_VERSION] = SS_RECORD_VERSION;
    // Options are declared only when the dialog parameters given are the model's.
    sizes[SIZES_OPTIONS] = dialogParams == MODEL_NUM_DIALOG_PARAMS
                               ? double{OPTIONS_DECLARED | OPTION_SET_BY_ENTRY}
                               : double{OPTION_SET_BY_ENTRY};
    return sizes;
}

// Stricter than ==: 0.0 and -0.0 differ, while a NaN equals another with the same bits.
bool sameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

namespace {

// Built on first use and not changed afterwards, so pointers and references to its checks stay
// valid until the program ends. checkNamed and the jobs of runConformance rely on that.
const std::vector<Check>& allChecks() {
    static const std::vector<Check> checks = [] {
        std::vector<Check> list;
        addCommandLineChecks(list);
        addProtocolChecks(list);
        addFlagChecks(list);
        addLifecycleChecks(list);
        // The protocol's checks first, so that the block's, skipped on another
        // module, come together and read as one line.
        std::stable_partition(list.begin(), list.end(),
                              [](const Check& c) { return c.scope == CheckScope::Protocol; });
        return list;
    }();
    return checks;
}

const Check* checkNamed(const std::string& name) {
    for (const Check& check : allChecks()) {
        if (check.name == name) {
            return &check;
        }
    }
    return nullptr;
}

CheckResult resultOf(const Check& check, const Verdict& verdict, double seconds) {
    CheckResult result;
    result.name = check.name;
    result.description = check.description;
    result.scope = check.scope;
    // The flag at which the verdict was reached goes before the one the check is listed under.
    result.flag = verdict.flag ? verdict.flag : check.flag;
    result.outcome = verdict.outcome;
    result.detail = verdict.detail;
    result.time = verdict.time;
    result.seconds = seconds;
    return result;
}

// Runs one check in this process; the module is loaded here when it needs it.
CheckResult runOne(const Check& check, const std::string& modulePath) {
    // The record of a floating-point change outlives a check, so it is cleared first; otherwise an
    // earlier check's change would fail this one.
    forgetFpChange();
    const auto started = std::chrono::steady_clock::now();
    Verdict verdict;
    try {
        std::optional<Module> module;
        if (check.loadsModule) {
            module.emplace(modulePath);
        }
        // A check that does not load the module gets a null module here, and theBlock is then
        // false.
        Context context{module ? &*module : nullptr, modulePath,
                        utf8Name(filePath(modulePath).stem())};
        context.theBlock = module && isTheBlock(*module);
        if (check.scope == CheckScope::Block && !context.theBlock) {
            verdict = skip(NOT_THE_BLOCK);
        } else {
            verdict = check.run(context);
        }
    } catch (const ModuleLoadError& e) {
        verdict = fail(e.what());
    }
    // Whatever else the check saw, a call that changed the floating-point
    // environment fails it: every later result of the host could differ.
    if (const std::optional<FpChange>& change = firstFpChange()) {
        // Replaces even a pass or a skip, but keeps the time the check had given.
        verdict = failAt(change->flag, change->text, verdict.time);
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return resultOf(check, verdict, seconds);
}

// ---- A result as a child hands it back ------------------------------------

std::string encodeResult(const CheckResult& r) {
    // Name, description and scope are left out: decodeResult takes them from the check, which the
    // receiving side already knows. An unset flag or time is written as null, to tell it from 0.
    const nlohmann::json json = {
        {"outcome", static_cast<int>(r.outcome)},
        {"flag", r.flag ? nlohmann::json(*r.flag) : nlohmann::json(nullptr)},
        {"time", r.time ? nlohmann::json(*r.time) : nlohmann::json(nullptr)},
        {"detail", r.detail},
        {"seconds", r.seconds},
    };
    // A module's malformed message text is kept printable.
    return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Accepts nothing in part: text that is not a JSON object, a missing or mistyped entry, or an
// outcome outside the range gives no result, and runConformance then reports the check as failed.
std::optional<CheckResult> decodeResult(const Check& check, const std::string& text) {
    const nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
    if (!json.is_object()) {
        return std::nullopt;
    }
    try {
        CheckResult r;
        r.name = check.name;
        r.description = check.description;
        r.scope = check.scope;
        const int outcome = json.at("outcome").get<int>();
        // Tested before the cast, so that a stray number does not become an outcome without a
        // name. Skip has to stay the last enumerator for this bound to hold.
        if (outcome < 0 || outcome > static_cast<int>(CheckOutcome::Skip)) {
            return std::nullopt;
        }
        r.outcome = static_cast<CheckOutcome>(outcome);
        if (!json.at("flag").is_null()) {
            r.flag = json.at("flag").get<std::int32_t>();
        }
        if (!json.at("time").is_null()) {
            r.time = json.at("time").get<double>();
        }
        r.detail = json.at("detail").get<std::string>();
        r.seconds = json.at("seconds").get<double>();
        return r;
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

// The load probe's job: "" when the module loads, else why not.
constexpr const char* LOAD_PROBE = "load-probe";

std::string probeLoad(const std::string& modulePath) {
    try {
        const Module module(modulePath);
        return {};
    } catch (const ModuleLoadError& e) {
        return e.what();
    }
}

// What the battery says of a check whose child gave no result.
CheckResult lostChild(const Check& check, const ChildEnd& end) {
    CheckResult r;
    r.name = check.name;
    r.description = check.description;
    r.scope = check.scope;
    r.flag = check.flag;
    r.outcome = CheckOutcome::Fail;
    r.detail = "the check's process ended without a result: " + end.cause;
    r.seconds = end.seconds;
    return r;
}

} // namespace

} // namespace conformance

// The text below spells the name out, so changing S_FUNCTION_NAME alone stops the build here
// instead of leaving a wrong reason.
static_assert(std::string_view(S_FUNCTION_NAME) == "Zavik_sf", "the reason names the block");
const char* const NOT_THE_BLOCK = "not the Zavik_sf block: its own checks apply to it alone";

const char* checkScopeName(CheckScope scope) {
    return scope == CheckScope::Block ? "block" : "protocol";
}

const char* checkOutcomeName(CheckOutcome outcome) {
    switch (outcome) {
    case CheckOutcome::Pass:
        return "PASS";
    case CheckOutcome::Fail:
        return "FAIL";
    case CheckOutcome::Skip:
        return "SKIP";
    }
    // Reached by a value outside the enumerators, which is shown as a failure rather than a pass.
    return "FAIL";
}

std::vector<std::string> conformanceCheckNames() {
    std::vector<std::string> names;
    for (const conformance::Check& check : conformance::allChecks()) {
        names.push_back(check.name);
    }
    return names;
}

std::vector<CheckInfo> conformanceChecks() {
    std::vector<CheckInfo> infos;
    for (const conformance::Check& check : conformance::allChecks()) {
        infos.push_back({check.name, check.description, check.loadsModule, check.scope});
    }
    return infos;
}

// The selection follows the battery's order, not the patterns', and holds a check once even if
// several patterns match it. Patterns that match nothing are added to unmatched, and the rest
// still count. No patterns at all means the whole battery.
std::vector<std::string> selectChecks(const std::vector<std::string>& patterns,
                                      std::vector<std::string>& unmatched) {
    const std::vector<std::string> names = conformanceCheckNames();
    if (patterns.empty()) {
        return names;
    }
    std::vector<bool> chosen(names.size(), false);
    for (const std::string& pattern : patterns) {
        bool any = false;
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (matchesPattern(pattern, names[i])) {
                chosen[i] = true;
                any = true;
            }
        }
        if (!any) {
            unmatched.push_back(pattern);
        }
    }
    std::vector<std::string> selected;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (chosen[i]) {
            selected.push_back(names[i]);
        }
    }
    return selected;
}

// Names that belong to no check are passed over silently; selectChecks gives names that exist.
void runConformance(const std::string& modulePath, const std::vector<std::string>& names,
                    const BatterySettings& settings,
                    const std::function<void(const CheckResult&)>& report) {
    using conformance::Check;
    std::vector<const Check*> checks;
    for (const std::string& name : names) {
        if (const Check* check = conformance::checkNamed(name)) {
            checks.push_back(check);
        }
    }
    const ModuleFile file = examineModuleFile(modulePath);
    std::vector<std::optional<CheckResult>> results(checks.size());
    std::vector<ChildJob> jobs;
    // Skipped checks have no job, so the two numberings drift apart: if check 1 of 0, 1, 2 is
    // skipped, jobCheck is {0, 2} and job 1 stands for check 2.
    std::vector<std::size_t> jobCheck; // the check each job runs
    for (std::size_t i = 0; i < checks.size(); ++i) {
        const Check& check = *checks[i];
        // A foreign file could not be loaded by any child, so the skip is settled here without
        // starting one. Checks that need no module still run.
        if (check.loadsModule && file.kind == ModuleFile::Kind::Foreign) {
            results[i] = conformance::resultOf(
                check, conformance::skip("not loadable here: " + file.description), 0.0);
            continue;
        }
        ChildJob job;
        // Captures by reference: the check lives in the static list and modulePath belongs to the
        // caller, so both outlast the runInChildren call below.
        job.work = [&check, &modulePath] {
            return conformance::encodeResult(conformance::runOne(check, modulePath));
        };
        job.name = check.name;
        jobs.push_back(std::move(job));
        jobCheck.push_back(i);
    }
    std::size_t reported = 0;
    // Reports the unbroken run of finished results from the front. Children may finish in any
    // order: if check 2 ends before check 1, it waits in results until check 1 is there, and then
    // both go out.
    auto reportReady = [&] {
        while (reported < results.size() && results[reported]) {
            report(*results[reported]);
            ++reported;
        }
    };
    // Skips at the head of the list are reported now, before the first child has finished.
    reportReady();
    ChildSettings children;
    children.parallel = settings.jobs;
    children.timeoutSeconds = settings.timeoutSeconds;
    children.selfArguments = settings.childArguments;
    children.stopRequested = settings.stopRequested;
    runInChildren(jobs, children, [&](std::size_t job, const ChildEnd& end) {
        const std::size_t i = jobCheck[job];
        const Check& check = *checks[i];
        std::optional<CheckResult> result;
        if (end.handedBack) {
            result = conformance::decodeResult(check, end.result);
        }
        if (!result) {
            // A child that did hand something back may carry no cause of its own, so one is given
            // for text that decodeResult turned down.
            ChildEnd lost = end;
            if (end.handedBack) {
                lost.cause = "its result could not be read";
            }
            result = conformance::lostChild(check, lost);
        }
        results[i] = std::move(result);
        reportReady();
    });
    reportReady();
}

// Tries the load in a child process, so that a module that crashes or hangs while loading does not
// take the host with it. Gives nothing when the module loads, else a message for the user.
std::optional<std::string> moduleLoadProblem(const std::string& modulePath,
                                             const BatterySettings& settings) {
    ChildJob job;
    job.work = [&modulePath] { return conformance::probeLoad(modulePath); };
    job.name = conformance::LOAD_PROBE;
    ChildSettings children;
    children.timeoutSeconds = settings.timeoutSeconds;
    children.selfArguments = settings.childArguments;
    children.stopRequested = settings.stopRequested;
    std::optional<std::string> problem;
    runInChildren({job}, children, [&](std::size_t, const ChildEnd& end) {
        if (!end.handedBack) {
            problem = "cannot load module '" + printableMessage(modulePath) +
                      "': loading it ended its process: " + end.cause;
        } else if (!end.result.empty()) {
            problem = end.result;
        }
    });
    return problem;
}

// Does one job by name in the calling process and returns the same text as the matching job's
// work: the load problem for the probe, else an encoded result. The two must stay alike, since the
// receiver reads both in one way.
std::string runCheckHere(const std::string& modulePath, const std::string& name) {
    if (name == conformance::LOAD_PROBE) {
        return conformance::probeLoad(modulePath);
    }
    const conformance::Check* check = conformance::checkNamed(name);
    if (check == nullptr) {
        return {};
    }
    return conformance::encodeResult(conformance::runOne(*check, modulePath));
}
