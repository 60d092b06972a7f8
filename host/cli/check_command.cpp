// blockhost check MODULE [--json] [--junit FILE] [--only NAME|PATTERN...]
// [--jobs N] [--timeout S]: the conformance battery, each check in a child
// process of its own.
#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "check/conformance.h"
#include "closed_pipe.h"
#include "commands.h"
#include "duration_option.h"
#include "io/output_path.h"
#include "io/printable.h"
#include "json_output.h"
#include "junit_report.h"
#include "platform/child_runs.h"
#include "platform/diagnostics.h"
#include "platform/module_file.h"
#include "signal_stop.h"

namespace {

// A raw string, so line breaks and quotes print as typed. The exit statuses described here are the
// ones runCheck returns; change the two together.
constexpr const char* CHECK_FOOTER =
    R"(The protocol's checks hold for any block module of this record layout: the
exports, the first call and the sizes it declares, every flag on a fresh record
(unknown flags reported, errors in the error field, nothing written beside a
method's own fields), start and terminate in pairs without a leak. The block's
own checks (its texts, sizes, equations and checksum, from the model's headers)
run when the module is the Zavik_sf block, known by the name it answers to, not
by its file's name; on another module they are skipped, in one line.

Each check prints PASS, FAIL or SKIP on a line of its own; a failure adds
what the check checks, why it failed and a command that runs it alone. Skips
for one reason (a module built for another platform is not loaded, or is not
the Zavik_sf block) are gathered into one line with their count.

Examples:
  blockhost check Zavik_sf.mexa64
  blockhost check my_block.mexa64
  blockhost check Zavik_sf.mexa64 --only 'flag.10*' slot.115 --junit report.xml
  blockhost check --list

Exit status: 0 every check ran passed; 1 a check failed; 2 bad usage, a
module that cannot be loaded or an output that cannot be written; 3 none of
the module's method checks ran (all skipped), so nothing of its behaviour was
checked; 141 standard output was a pipe that closed.)";

// Filled in by the command line parser and read by runCheck once parsing is over.
struct CheckOptions {
    std::string module;
    std::vector<std::string> only;
    bool json = false;
    bool list = false;
    // Empty means no report is wanted; "-" means standard output.
    std::string junit;
    unsigned jobs = 0; // 0: one per core
    // The help text of --timeout states this default as well, so keep both equal.
    double timeout = 10.0;
    // A child's side (Windows): run these checks and hand their results back.
    std::vector<std::string> runOnly;
    // When not empty, runCheck takes the child's side and ignores the listing, the battery and the
    // reports.
    std::string handBack;
};

// Adds the command's prefix and the final newline, so callers pass the bare sentence.
void printError(const std::string& message) {
    writeDiagnostic(stderr, fmt::format("blockhost check: {}\n", message));
}

// Quotes a word for a POSIX shell when it needs quoting. A control character
// is written as $'\xNN' (as bash, ksh and zsh read it), so that none reaches
// the terminal as it is.
std::string shellWord(const std::string& word) {
    // An empty word is not plain: unquoted it would vanish from the command line, so it becomes
    // ''. Characters outside the list, such as * or a space, force quoting so that the shell
    // neither expands nor splits the word.
    const bool plain =
        !word.empty() && word.find_first_not_of("abcdefghijklmnopqrstuvwxyz"
                                                "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                "0123456789_./-+=:,") == std::string::npos;
    if (plain) {
        return word;
    }
    std::string quoted = "'";
    for (const char c : word) {
        // Plain char may be signed; without the cast a byte such as 0xC3 would be negative, pass
        // the test below 0x20 and be escaped as a control character.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\'') {
            // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one
            // added and the quoting reopened: it's becomes 'it'\''s'.
            quoted += "'\\''";
        } else if (byte < 0x20 || byte == 0x7F) {
            // Closes the quoting, adds one $'...' piece and reopens it: a, newline, b becomes
            // 'a'$'\x0a''b'. Ending the piece after two digits keeps a following character such as
            // 'b' from being read as part of the number.
            quoted += fmt::format("'$'\\x{:02x}''", byte);
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

// Both words go through shellWord, so a module path with spaces or a name with special characters
// is still one argument when the line is pasted into a shell.
std::string reproduceCommand(const CheckOptions& options, const CheckResult& result) {
    return "blockhost check " + shellWord(options.module) + " --only " + shellWord(result.name);
}

std::string flagText(const CheckResult& result) {
    // Tests whether a flag is present, not its value, so flag 0 prints as "flag 0" and only a
    // missing one as "-".
    return result.flag ? fmt::format("flag {}", *result.flag) : std::string("-");
}

std::string timeText(const CheckResult& result) {
    return result.time ? fmt::format("t={}", *result.time) : std::string("t=-");
}

struct Tally {
    int passed = 0;
    int failed = 0;
    int skipped = 0;
    // The conditional yields the counter itself, not a copy, so += changes the member. An outcome
    // that is neither Pass nor Fail counts as skipped.
    void add(const CheckResult& r) {
        (r.outcome == CheckOutcome::Pass   ? passed
         : r.outcome == CheckOutcome::Fail ? failed
                                           : skipped) += 1;
    }
    std::string line() const {
        return fmt::format("{} passed, {} failed, {} skipped", passed, failed, skipped);
    }
};

// Whether each check calls the module, by name.
const std::map<std::string, CheckInfo>& checkInfos() {
    // Built on the first call and kept until the program ends, so the returned reference and
    // iterators into the map stay valid.
    static const std::map<std::string, CheckInfo> infos = [] {
        std::map<std::string, CheckInfo> byName;
        for (CheckInfo& info : conformanceChecks()) {
            // The pair builds its key before its value, so the name is copied before info is moved
            // from. If a name came twice, the first entry would stay.
            byName.emplace(info.name, std::move(info));
        }
        return byName;
    }();
    return infos;
}

// A name that is not in the list counts as a method check, so an unknown result is treated as one
// that concerns the module's behaviour.
bool isMethodCheck(const std::string& name) {
    const auto found = checkInfos().find(name);
    return found == checkInfos().end() || found->second.methodCheck;
}

// Shared by the printer, which then moves its lines to standard error, and by runCheck, which
// refuses the combination with --json.
bool junitOnStandardOutput(const CheckOptions& options) {
    return options.junit == "-" || descriptorNamed(options.junit) == 1;
}

// The battery's lines as results come in: one per check, the description, the
// reason and a command that reproduces it beside each failure, and skips for
// the same reason gathered into one line with their count. A reader that went
// away ends the printing, not the battery's bookkeeping.
class ResultPrinter {
  public:
    // The lines go to standard output, or to standard error when the JUnit
    // report takes standard output (--junit - or /dev/stdout).
    explicit ResultPrinter(const CheckOptions& options)
        : options_(options), stream_(junitOnStandardOutput(options) ? stderr : stdout) {}

    // A skip is held back instead of printed, because the next result may extend its group. Three
    // skips in a row for one reason, then a pass, give one SKIP line "a ... c (3 checks)" followed
    // by the pass. The caller must call flushSkips after the last result, or a final group is
    // lost.
    void add(const CheckResult& r) {
        // Only neighbouring skips are merged: reasons A, A, B, A give three groups, the first with
        // two checks.
        if (r.outcome == CheckOutcome::Skip && skipped_ > 0 && r.detail == skipReason_) {
            lastSkipped_ = r.name;
            ++skipped_;
            return;
        }
        // Comes before the pending fields are overwritten or another line is written, which keeps
        // the output in the order of the results.
        flushSkips();
        if (r.outcome == CheckOutcome::Skip) {
            firstSkipped_ = lastSkipped_ = r.name;
            skipReason_ = r.detail;
            skipped_ = 1;
            return;
        }
        // Seconds are shown as milliseconds: 0.0125 prints as 12.500 ms.
        std::string text =
            fmt::format("{}  {:<36} {:<9} {:<9} {:>9.3f} ms\n", checkOutcomeName(r.outcome), r.name,
                        flagText(r), timeText(r), r.seconds * 1e3);
        if (r.outcome == CheckOutcome::Fail) {
            text += fmt::format("      checks: {}\n", r.description);
            text += fmt::format("      why: {}\n", r.detail);
            text += fmt::format("      alone: {}\n", reproduceCommand(options_, r));
        }
        write(text);
    }

    // Writes the skips gathered so far.
    void flushSkips() {
        // A count of zero means that nothing is pending, so a repeated call writes nothing.
        if (skipped_ == 0) {
            return;
        }
        const std::string which =
            skipped_ == 1
                ? firstSkipped_
                : fmt::format("{} ... {} ({} checks)", firstSkipped_, lastSkipped_, skipped_);
        write(fmt::format("SKIP  {}\n      {}\n", which, skipReason_));
        // The names and the reason keep their old text, but add ignores them while the count is
        // zero.
        skipped_ = 0;
    }

    void write(const std::string& text) {
        // Once the reader is gone, later lines are dropped silently; runCheck asks closed() at the
        // end to choose the exit status.
        if (closed_) {
            return;
        }
        if (stream_ == stderr) {
            writeDiagnostic(stderr, text);
            return;
        }
        // fmt::print throws std::system_error when a write fails, while fflush only returns a
        // status. Throwing the same type for it lets one handler deal with both.
        try {
            fmt::print("{}", text);
            if (std::fflush(stdout) != 0) { // each result as it is known
                throw std::system_error(errno, std::generic_category());
            }
        } catch (const std::system_error& e) {
            // Other output errors, such as a full disk, are passed on to the caller.
            if (!isClosedPipe(e.code().value())) {
                throw;
            }
            closed_ = true;
        }
    }

    bool closed() const { return closed_; }

  private:
    // A reference, so the options must outlive the printer.
    const CheckOptions& options_;
    std::string firstSkipped_;
    std::string lastSkipped_;
    std::string skipReason_;
    int skipped_ = 0;
    bool closed_ = false;
    std::FILE* stream_;
};

// The verdict comes from the caller because the tally alone does not settle it: a battery with no
// failure whose method checks were all skipped has not passed.
void printJson(const CheckOptions& options, const std::vector<CheckResult>& results,
               const Tally& tally, int methodChecksRun, bool passed) {
    // Made an array explicitly, so that an empty battery prints [] and not null.
    nlohmann::json checks = nlohmann::json::array();
    for (const CheckResult& r : results) {
        // A missing flag or time is written as null instead of being left out, so each entry has
        // the same keys.
        checks.push_back({
            {"name", r.name},
            {"outcome", checkOutcomeName(r.outcome)},
            {"flag", r.flag ? nlohmann::json(*r.flag) : nlohmann::json(nullptr)},
            {"time", r.time ? nlohmann::json(*r.time) : nlohmann::json(nullptr)},
            {"seconds", r.seconds},
            {"description", r.description},
            {"scope", checkScopeName(r.scope)},
            {"detail", r.detail},
            {"reproduce", reproduceCommand(options, r)},
        });
    }
    const nlohmann::json report = {{"module", options.module},
                                   {"passed", passed},
                                   {"summary",
                                    {{"passed", tally.passed},
                                     {"failed", tally.failed},
                                     {"skipped", tally.skipped},
                                     {"methodChecksRun", methodChecksRun}}},
                                   {"checks", checks}};
    // Replacement characters keep a module's malformed message text printable.
    fmt::print("{}\n", jsonText(report));
}

// The child's side on Windows, where the battery starts this program for a few
// checks at a time: each result is handed back as soon as it is known.
int runChecksForParent(const CheckOptions& options) {
    // Set up before the loop, so that it is in place for the first check too.
    endOnUnhandledFault(options.handBack);
    for (const std::string& name : options.runOnly) {
        try {
            // If a result cannot be handed back, the remaining checks are not run.
            if (!handBackResult(options.handBack, runCheckHere(options.module, name))) {
                return EXIT_USAGE;
            }
        } catch (const std::exception& e) {
            // The exception ends this child's work: results handed back earlier stand, and the
            // names after this one are not run.
            handBackCause(options.handBack, std::string("a C++ exception: ") + e.what());
            return EXIT_MODULE_ERROR;
        }
    }
    return EXIT_OK;
}

// The child's side and the listing return early; then the options are checked, the module is
// tried, and only then does the battery run, so a bad command line costs no check.
int runCheck(const CheckOptions& options) {
    if (!options.handBack.empty()) {
        return runChecksForParent(options);
    }
    if (options.list) {
        for (const CheckInfo& check : conformanceChecks()) {
            fmt::print("{:<36} {:<8} {}\n", check.name, checkScopeName(check.scope),
                       check.description);
        }
        return EXIT_OK;
    }
    std::vector<std::string> unmatched;
    // Patterns that select nothing land in unmatched. One is enough to refuse the whole command,
    // and only the first is named.
    const std::vector<std::string> names = selectChecks(options.only, unmatched);
    if (!unmatched.empty()) {
        printError(fmt::format("no check named '{}' (see --list)", unmatched.front()));
        return EXIT_USAGE;
    }
    if (options.json && junitOnStandardOutput(options)) {
        printError("--json and --junit - would both write to standard output");
        return EXIT_USAGE;
    }
    if (!options.junit.empty() && options.junit != "-" && sameFile(options.junit, options.module)) {
        printError(fmt::format("--junit '{}' is the module; it would be overwritten",
                               printable(options.junit)));
        return EXIT_USAGE;
    }
    BatterySettings settings;
    // hardware_concurrency may return 0 when the number of cores is unknown; the maximum keeps at
    // least one job.
    settings.jobs =
        options.jobs != 0 ? options.jobs : std::max(1u, std::thread::hardware_concurrency());
    settings.timeoutSeconds = options.timeout;
    // Ends with --run-for-parent, which takes a list, so words appended after it parse as check
    // names.
    settings.childArguments = {"check", options.module, "--run-for-parent"};
    // An interrupt kills the checks' children and ends the battery.
    StopRequest stop;
    // Declared after stop and therefore destroyed before it, so stop exists for as long as the
    // signals are being handled.
    const SignalStop signals(stop, "blockhost check");
    settings.stopRequested = [&stop] { return stop.reason() != 0; };
    // A module that cannot be loaded is refused before any check runs; one for
    // another platform is not loaded, and only its file is checked.
    if (examineModuleFile(options.module).kind != ModuleFile::Kind::Foreign) {
        if (auto problem = moduleLoadProblem(options.module, settings)) {
            printError(*problem);
            return EXIT_USAGE;
        }
    }
    std::vector<CheckResult> results;
    Tally tally;
    ResultPrinter printer(options);
    // Remembers whether a method check was selected at all, so that --only with nothing but other
    // checks is not reported as having checked nothing.
    const bool methodChecksAsked = std::any_of(names.begin(), names.end(), isMethodCheck);
    int methodChecksRun = 0;
    runConformance(options.module, names, settings, [&](const CheckResult& r) {
        // Kept in full because the JSON and JUnit reports are written only after the battery has
        // ended.
        results.push_back(r);
        tally.add(r);
        // The whole && expression is the condition, so this adds 1 for a method check that passed
        // or failed and 0 for a skipped one.
        methodChecksRun += isMethodCheck(r.name) && r.outcome != CheckOutcome::Skip ? 1 : 0;
        if (!options.json) {
            printer.add(r);
        }
    });
    // Only a positive reason is turned into a signal's exit status. The return comes before the
    // summary and the reports, so an interrupted battery leaves just the lines already printed.
    if (stop.reason() > 0) {
        printError("interrupted");
        return exitStatusOfSignal(stop.reason());
    }
    // Skipped method checks are no pass: a battery that called nothing of the
    // module has not checked it.
    const bool nothingChecked = methodChecksAsked && methodChecksRun == 0;
    if (options.json) {
        printJson(options, results, tally, methodChecksRun, tally.failed == 0 && !nothingChecked);
    } else {
        // Writes the last group of skips, which no later result has pushed out.
        printer.flushSkips();
        // The summary stays the last line.
        std::string end;
        if (nothingChecked) {
            // Status 3 is mentioned only without failures, since a failed check takes precedence
            // in the final return.
            end = fmt::format("none of the module's method checks ran: nothing of its behaviour "
                              "was checked{}\n",
                              tally.failed == 0 ? " (status 3)" : "");
        }
        printer.write(end + tally.line() + "\n");
        if (printer.closed()) {
            return EXIT_CLOSED_PIPE;
        }
    }
    if (!options.junit.empty()) {
        std::vector<JunitCase> cases;
        for (const CheckResult& r : results) {
            cases.push_back({r.name, checkOutcomeName(r.outcome), r.detail, r.seconds,
                             reproduceCommand(options, r)});
        }
        // The stop request is passed along because a signal can still arrive during the writing; a
        // problem then ends with the signal's status instead of the usage one.
        if (auto problem = writeJunitReport(options.junit, "blockhost check " + options.module,
                                            cases, &stop)) {
            printError(*problem);
            return stop.reason() > 0 ? exitStatusOfSignal(stop.reason()) : EXIT_USAGE;
        }
    }
    // A failure outranks an unchecked module: one failed file check with all method checks skipped
    // gives EXIT_MODULE_ERROR.
    return tally.failed != 0 ? EXIT_MODULE_ERROR : nothingChecked ? EXIT_NOTHING_CHECKED : EXIT_OK;
}

} // namespace

CommandRunner addCheckCommand(CLI::App& app) {
    // The parser stores references to these fields and fills them after this function has
    // returned; the copies of the pointer held by the two lambdas keep them alive until then.
    auto options = std::make_shared<CheckOptions>();
    CLI::App* cmd = app.add_subcommand("check", "Run the conformance battery on a module");
    cmd->footer(CHECK_FOOTER);
    cmd->add_option("MODULE", options->module, "The module file")
        ->option_text("FILE, required unless --list");
    // Extra arguments let several names or patterns follow a single --only.
    cmd->add_option("--only", options->only,
                    "Run only these checks: names or shell-style patterns such as 'flag.10*'")
        ->allow_extra_args(true)
        ->type_name("NAME");
    cmd->add_flag("--json", options->json, "Print JSON for machines");
    cmd->add_option("--junit", options->junit,
                    "Also write a JUnit XML report to FILE (- for standard output)")
        ->type_name("FILE");
    // Zero is refused here, so a 0 in the field can only mean that the option was not given.
    cmd->add_option("--jobs", options->jobs, "Checks run at once (default: one per core)")
        ->check(CLI::Validator(CLI::PositiveNumber).description(""))
        ->type_name("N");
    cmd->add_option("--timeout", options->timeout,
                    "Seconds a check may run before it fails (default 10, at most 1e6)")
        ->check(durationSeconds())
        ->type_name("SECONDS");
    cmd->add_flag("--list", options->list,
                  "List the checks, each with its scope and what it checks, and exit");
    // An empty group hides this option and the next from the help text.
    cmd->add_option("--run-for-parent", options->runOnly)->group("");
    cmd->add_option("--hand-back", options->handBack)->group("");
    // MODULE is needed unless the names are all that is asked for.
    cmd->callback([options]() {
        // Checked here and not by marking the option as required, which would refuse a bare
        // --list. The exception reaches the parser, which reports it like any other missing
        // argument.
        if (!options->list && options->module.empty()) {
            throw CLI::RequiredError("MODULE");
        }
    });
    // Must be called after parsing; -1 tells the caller that another subcommand was chosen.
    return [options, cmd]() { return cmd->parsed() ? runCheck(*options) : -1; };
}
