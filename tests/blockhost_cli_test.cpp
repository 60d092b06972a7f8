// blockhost as a user runs it: the conformance battery on the real module and
// on a faulty one, and bad input that must end with one line and status 2.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include <fstream>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "blockhost_process.h"

#include "check_report.h"

namespace {

namespace fs = std::filesystem;

// A directory of this test process's own: ctest runs the tests in parallel.
fs::path scratch() {
    const fs::path dir =
        fs::path(testing::TempDir()) / ("blockhost_cli_" + std::to_string(getpid()));
    fs::create_directories(dir);
    return dir;
}

// Runs blockhost with `args`; `environment` ("NAME=value ...") is set for it alone.
ProcessRun blockhost(const std::vector<std::string>& args, const std::string& environment = "") {
    return runProgram(scratch(), RunsIn::CurrentFolder, BLOCKHOST_PATH, args, environment);
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        result.push_back(line);
    }
    return result;
}

// The checks of each scope in a report, and how many of them passed.
struct ScopeTally {
    int checks = 0;
    int passed = 0;
};
ScopeTally tallyOf(const nlohmann::json& report, const std::string& scope) {
    ScopeTally tally;
    for (const auto& check : report.at("checks")) {
        if (check.at("scope") == scope) {
            ++tally.checks;
            tally.passed += check.at("outcome") == "PASS" ? 1 : 0;
        }
    }
    return tally;
}

// On the block both the protocol's checks and the block's own run and pass.
TEST(BlockhostCheck, PassesOnTheModule) {
    const ProcessRun list = blockhost({"check", "--list"});
    ASSERT_EQ(list.status, 0) << list.err;
    const ProcessRun run = blockhost({"check", MODULE_PATH, "--json"});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const nlohmann::json report = nlohmann::json::parse(run.out);
    EXPECT_TRUE(report.at("passed"));
    EXPECT_EQ(failingChecks(report), std::vector<std::string>{});
    EXPECT_EQ(report.at("checks").size(), lines(list.out).size());
    const ScopeTally protocol = tallyOf(report, "protocol");
    const ScopeTally block = tallyOf(report, "block");
    EXPECT_GT(protocol.checks, 100);
    EXPECT_GT(block.checks, 20);
    EXPECT_EQ(protocol.passed + block.passed, report.at("checks").size());
}

// On another block, one of another shape that keeps the protocol, the
// protocol's checks run and pass and the block's own are skipped, in one line
// of text and as skipped entries of the JSON and JUnit reports. Which block a
// module is comes from what it answers, not from its file's name.
TEST(BlockhostCheck, OnAnotherBlockRunsTheProtocolChecksAlone) {
    const fs::path renamed = scratch() / "named" / "Zavik_sf.mexa64";
    fs::create_directories(renamed.parent_path());
    fs::copy_file(LAG_BLOCK_PATH, renamed, fs::copy_options::overwrite_existing);
    for (const std::string& module : {std::string(LAG_BLOCK_PATH), renamed.string()}) {
        SCOPED_TRACE(module);
        const fs::path junit = scratch() / "lag.xml";
        const ProcessRun json = blockhost({"check", module, "--json", "--junit", junit.string()});
        ASSERT_EQ(json.status, 0) << json.out << json.err;
        const nlohmann::json report = nlohmann::json::parse(json.out);
        EXPECT_TRUE(report.at("passed"));
        const ScopeTally protocol = tallyOf(report, "protocol");
        const ScopeTally block = tallyOf(report, "block");
        EXPECT_GT(protocol.checks, 100);
        EXPECT_EQ(protocol.passed, protocol.checks) << json.out;
        EXPECT_EQ(block.passed, 0);
        EXPECT_EQ(report.at("summary").at("skipped"), block.checks);
        for (const auto& check : report.at("checks")) {
            if (check.at("scope") == "block") {
                EXPECT_EQ(check.at("outcome"), "SKIP") << check.at("name");
                EXPECT_EQ(check.at("detail"),
                          "not the Zavik_sf block: its own checks apply to it alone");
            }
        }
        pugi::xml_document xml;
        ASSERT_TRUE(xml.load_file(junit.c_str())) << readFile(junit);
        const pugi::xml_node suite = xml.child("testsuites").child("testsuite");
        EXPECT_EQ(suite.attribute("skipped").as_int(), block.checks);
        EXPECT_EQ(suite.attribute("failures").as_int(), 0);

        const ProcessRun text = blockhost({"check", module});
        EXPECT_EQ(text.status, 0);
        const std::vector<std::string> out = lines(text.out);
        const auto skips = std::count_if(out.begin(), out.end(), [](const std::string& line) {
            return line.rfind("SKIP", 0) == 0;
        });
        EXPECT_EQ(skips, 1) << text.out;
        EXPECT_EQ(out.back(), std::to_string(protocol.checks) + " passed, 0 failed, " +
                                  std::to_string(block.checks) + " skipped");
    }
}

// A block that breaks the protocol fails the protocol's check that says so.
TEST(BlockhostCheck, ProtocolChecksFindWhatAnotherBlockDoesWrong) {
    const struct {
        const char* module;
        const char* environment;
        std::vector<std::string> failing;
        const char* why; // what the first failing check says
    } cases[] = {
        {LAG_BLOCK_PATH,
         "LAG_BLOCK_LEAK=1",
         {"start-terminate.paired"},
         "200 runs after the first left"},
        {FAILING_BLOCK_PATH,
         "FAILING_BLOCK_FLAG=106 FAILING_BLOCK_MEX_ERROR=1",
         {"flag.106", "start-terminate.paired"},
         "flag 106 ended the call with the error \"failing block: mexErrMsgTxt from flag 106\" "
         "instead of reporting it in the error field"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.environment);
        const ProcessRun run = blockhost({"check", c.module, "--json"}, c.environment);
        EXPECT_EQ(run.status, 1) << run.out << run.err;
        const nlohmann::json report = nlohmann::json::parse(run.out);
        EXPECT_EQ(failingChecks(report, "FAIL"), c.failing);
        for (const auto& check : report.at("checks")) {
            if (check.at("name") == c.failing.front()) {
                EXPECT_NE(check.at("detail").get<std::string>().find(c.why), std::string::npos)
                    << check.at("detail");
            }
        }
    }
}

TEST(BlockhostCheck, FailsOnAFaultyModuleAndNamesTheCheck) {
    const ProcessRun text = blockhost({"check", FAULTY_MODULE_PATH});
    EXPECT_EQ(text.status, 1) << text.out << text.err;
    std::vector<std::string> failLines;
    for (const std::string& line : lines(text.out)) {
        if (line.rfind("FAIL", 0) == 0) {
            failLines.push_back(line);
        }
    }
    ASSERT_EQ(failLines.size(), 1u) << text.out;
    EXPECT_NE(failLines[0].find("flag.108"), std::string::npos);
    EXPECT_NE(failLines[0].find("flag 108"), std::string::npos);

    const ProcessRun json = blockhost({"check", FAULTY_MODULE_PATH, "--json"});
    EXPECT_EQ(json.status, 1);
    const nlohmann::json report = nlohmann::json::parse(json.out);
    EXPECT_FALSE(report.at("passed"));
    ASSERT_EQ(failingChecks(report), std::vector<std::string>{"flag.108"});

    // A failure says what the check checks, why it failed and how to run it
    // alone; passes print their line alone.
    const std::vector<std::string> out = lines(text.out);
    const auto failAt = std::find(out.begin(), out.end(), failLines[0]);
    ASSERT_LT(failAt + 3, out.end());
    EXPECT_EQ(failAt[1].rfind("      checks: flag 108 (mdlZeroCrossings) on a fresh record", 0), 0u)
        << failAt[1];
    EXPECT_EQ(failAt[2].rfind("      why: flag 108: expected", 0), 0u) << failAt[2];
    const std::string alone = "      alone: blockhost check ";
    ASSERT_EQ(failAt[3].rfind(alone, 0), 0u) << failAt[3];
    EXPECT_EQ(std::count_if(out.begin(), out.end(),
                            [](const std::string& line) {
                                return line.find("blockhost check") != std::string::npos;
                            }),
              1)
        << text.out;

    // The printed command reproduces the failure alone.
    std::vector<std::string> words{"check"};
    std::istringstream command(failAt[3].substr(alone.size()));
    for (std::string word; command >> word;) {
        words.push_back(word);
    }
    const ProcessRun again = blockhost(words);
    EXPECT_EQ(again.status, 1);
    ASSERT_EQ(lines(again.out).size(), 5u) << again.out; // the check, 3 lines on it, the summary
    EXPECT_EQ(lines(again.out).back(), "0 passed, 1 failed, 0 skipped");
}

// ---- A module that faults in one method call -------------------------------

struct Fault {
    const char* kind;  // FAULT_KIND of the fault wrapper
    const char* cause; // what the failed check must say
};

// The wrapper faults in flag 103's call, which only check flag.103 makes: that
// check fails, naming the cause, and every other check still passes.
TEST(BlockhostCheck, SurvivesAModuleThatFaultsInOneCall) {
    const std::vector<Fault> faults = {
        {"segfault", "SIGSEGV"},
        {"hang", "timed out after 1 s"},
        {"exit0", "exit(0) before a result"},
        {"abort", "SIGABRT"},
        {"throw", "the module threw a C++ exception: fault wrapper: thrown from flag 103"},
        {"stack-overflow", "SIGSEGV (Segmentation fault): stack overflow"},
        {"round-up", "flag 103 changed the floating-point environment: the rounding mode"},
        {"unmask-invalid", "flag 103 changed the floating-point environment: the invalid"},
        {"flush-to-zero", "flag 103 changed the floating-point environment: flush-to-zero"},
        {"denormals-are-zero",
         "flag 103 changed the floating-point environment: denormals-are-zero"},
    };
    const std::size_t total = lines(blockhost({"check", "--list"}).out).size();
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.kind);
        // Under AddressSanitizer the signal must reach the host as it would
        // elsewhere, not end in the sanitizer's own report.
        const std::string environment =
            std::string("ASAN_OPTIONS=\"$ASAN_OPTIONS:handle_segv=0\" FAULT_FLAG=103 FAULT_KIND=") +
            fault.kind;
        const ProcessRun run =
            blockhost({"check", FAULT_WRAPPER_PATH, "--timeout", "1", "--json"}, environment);
        EXPECT_EQ(run.status, 1) << run.out << run.err;
        const nlohmann::json report = nlohmann::json::parse(run.out, nullptr, false);
        ASSERT_TRUE(report.is_object()) << run.out;
        EXPECT_EQ(failingChecks(report), std::vector<std::string>{"flag.103"});
        EXPECT_EQ(report.at("summary").at("passed"), total - 1);
        EXPECT_EQ(report.at("summary").at("failed"), 1);
        for (const auto& check : report.at("checks")) {
            if (check.at("name") == "flag.103") {
                EXPECT_NE(check.at("detail").get<std::string>().find(fault.cause),
                          std::string::npos)
                    << check.at("detail");
            }
        }
    }
    // The text report ends with the summary line whatever the fault.
    const ProcessRun text = blockhost({"check", FAULT_WRAPPER_PATH, "--only", "flag.10*"},
                                      "FAULT_FLAG=103 FAULT_KIND=exit0");
    EXPECT_EQ(text.status, 1);
    ASSERT_FALSE(lines(text.out).empty());
    EXPECT_EQ(lines(text.out).back(), "10 passed, 1 failed, 0 skipped") << text.out;
}

// Checks run at once report in the battery's order, chosen by names and
// patterns; the JUnit report has one testcase per check, its failure text and
// the command that reproduces it.
TEST(BlockhostCheck, ParallelChecksReportInOrderAndAsJunit) {
    const fs::path junit = scratch() / "report.xml";
    const std::vector<std::string> only = {"--only", "flag.10?", "exports", "slot.11*"};
    std::vector<std::string> args = {"check", FAULT_WRAPPER_PATH, "--jobs", "1"};
    args.insert(args.end(), only.begin(), only.end());
    const ProcessRun one = blockhost(args, "FAULT_FLAG=104 FAULT_KIND=abort");
    args[3] = "6";
    args.insert(args.end(), {"--junit", junit.string()});
    const ProcessRun six = blockhost(args, "FAULT_FLAG=104 FAULT_KIND=abort");
    EXPECT_EQ(one.status, 1);
    EXPECT_EQ(six.status, 1) << six.err;
    auto names = [](const std::string& out) {
        std::vector<std::string> found;
        for (const std::string& line : lines(out)) {
            if (line.rfind("PASS", 0) == 0 || line.rfind("FAIL", 0) == 0) {
                found.push_back(line.substr(6, line.find(' ', 6) - 6));
            }
        }
        return found;
    };
    const std::vector<std::string> expected = {
        "exports",  "flag.100", "flag.101", "flag.102", "flag.103", "flag.104",
        "flag.105", "flag.106", "flag.107", "flag.108", "flag.109", "slot.111",
        "slot.112", "slot.113", "slot.114", "slot.115", "slot.116"};
    EXPECT_EQ(names(one.out), expected);
    EXPECT_EQ(names(six.out), expected);
    EXPECT_EQ(lines(six.out).back(), "16 passed, 1 failed, 0 skipped");

    pugi::xml_document report;
    ASSERT_TRUE(report.load_file(junit.c_str())) << readFile(junit);
    const pugi::xml_node suite = report.child("testsuites").child("testsuite");
    EXPECT_EQ(suite.attribute("tests").as_int(), 17);
    EXPECT_EQ(suite.attribute("failures").as_int(), 1);
    int cases = 0;
    for (const pugi::xml_node testcase : suite.children("testcase")) {
        ++cases;
        const pugi::xml_node failure = testcase.child("failure");
        EXPECT_EQ(!failure.empty(), std::string(testcase.attribute("name").value()) == "flag.104");
        if (!failure.empty()) {
            const std::string text = failure.text().get();
            EXPECT_NE(text.find("SIGABRT"), std::string::npos) << text;
            EXPECT_NE(text.find("--only flag.104"), std::string::npos) << text;
        }
    }
    EXPECT_EQ(cases, 17);
}

// The report's texts are legal XML whatever the module's path holds (control
// characters, a byte that is no UTF-8), and the report is written beside its
// target and renamed: a write that fails leaves an earlier report whole.
TEST(BlockhostCheck, JunitReportIsLegalXmlAndReplacedWhole) {
    const fs::path dir = scratch() / "m\x01\x1b[31mx\xff";
    fs::create_directories(dir);
    const fs::path module = dir / "Zavik_sf.mexa64";
    fs::copy_file(MODULE_PATH, module, fs::copy_options::overwrite_existing);
    const fs::path junit = scratch() / "legal.xml";
    const ProcessRun run =
        blockhost({"check", module.string(), "--only", "exports", "--junit", junit.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string text = readFile(junit);
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        EXPECT_TRUE(byte >= 0x20 || c == '\n') << "byte " << int{byte} << " in\n" << text;
        EXPECT_NE(byte, 0xFF) << text; // never in UTF-8
    }
    EXPECT_EQ(text.find("&#"), std::string::npos) << text; // no reference to a control character
    pugi::xml_document report;
    ASSERT_TRUE(report.load_string(text.c_str())) << text;
    const std::string shown = (scratch() / "m\\x01\\x1b[31mx\\xff" / "Zavik_sf.mexa64").string();
    EXPECT_EQ(report.child("testsuites").child("testsuite").attribute("name").value(),
              "blockhost check " + shown);

    // A file size limit makes the write fail; the old report stays, and no
    // temporary file is left beside it.
    const fs::path kept = scratch() / "kept" / "report.xml";
    fs::create_directories(kept.parent_path());
    std::ofstream(kept) << "kept\n";
    const std::string command = "ulimit -f 0 && trap '' XFSZ && " + shellQuoted(BLOCKHOST_PATH) +
                                " check " + shellQuoted(module.string()) +
                                " --only exports --junit " + shellQuoted(kept.string()) +
                                " >/dev/null 2>/dev/null";
    const int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 2);
    EXPECT_EQ(readFile(kept), "kept\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(kept.parent_path()), fs::directory_iterator()),
              1);
    fs::remove_all(dir);
    fs::remove_all(kept.parent_path());
}

// A Windows module on Linux: only its file can be checked (the Windows build's
// own module is checked so in tests/wine).
TEST(BlockhostCheck, AModuleForAnotherPlatformIsSkippedSayingWhy) {
    // A PE header alone is enough to be taken for a Windows file.
    std::string pe(0x200, '\0');
    pe[0] = 'M';
    pe[1] = 'Z';
    pe[0x3c] = 0x40;
    pe.replace(0x40, 4, std::string("PE\0\0", 4));
    pe[0x44] = 0x4c;
    pe[0x45] = 0x01;
    const std::string path = (scratch() / "Zavik_sf.mexw32").string();
    std::ofstream(path, std::ios::binary) << pe;
    const ProcessRun run = blockhost({"check", path, "--only", "exports", "flag.104"});
    EXPECT_NE(run.out.find("SKIP  flag.104"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("not loadable here: a PE file; this host loads ELF modules"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("FAIL  exports"), std::string::npos) << run.out; // no export table
    EXPECT_EQ(lines(run.out).back(), "0 passed, 1 failed, 1 skipped");
    EXPECT_EQ(run.status, 1); // the failure outranks the checks that could not run
}

// ---- A module error is the module's error in every command -----------------

struct ModuleErrorCase {
    const char* name;
    std::vector<std::string> args;
    std::string environment;
    std::vector<const char*> says; // parts of the one line on stderr
};

TEST(BlockhostModuleErrors, OneLineAndStatusOne) {
    const std::string module = FAULT_WRAPPER_PATH;
    const std::string longText(1500, 'x');
    const std::vector<ModuleErrorCase> cases = {
        {"sizes, exception",
         {"sizes", module},
         "FAULT_FLAG=0 FAULT_KIND=throw",
         {"flag 0", "the module threw a C++ exception: fault wrapper: thrown from flag 0"}},
        {"sizes --json, NaN size",
         {"sizes", "--json", module},
         "FAULT_FLAG=0 FAULT_KIND=nan-size",
         {"slot 0 holds nan"}},
        {"run, exception in the step loop",
         {"run", module, "--quiet"},
         "FAULT_FLAG=104 FAULT_KIND=throw",
         {"flag 104", "t = 0", "the module threw a C++ exception: fault wrapper"}},
        {"run, exception in start",
         {"run", module, "--quiet"},
         "FAULT_FLAG=117 FAULT_KIND=throw",
         {"flag 117", "the module threw a C++ exception"}},
        {"run, control characters",
         {"run", module, "--quiet"},
         "FAULT_FLAG=104 FAULT_KIND=mex-error FAULT_TEXT=\"$(printf 'one\\ntwo\\033')\"",
         {"one\\ntwo\\x1b"}},
        {"run, empty message",
         {"run", module, "--quiet"},
         "FAULT_FLAG=104 FAULT_KIND=mex-error FAULT_TEXT=",
         {"(an empty message)"}},
        {"run, long message",
         {"run", module, "--quiet"},
         "FAULT_FLAG=104 FAULT_KIND=mex-error FAULT_TEXT=" + longText,
         {"(cut: 500 more bytes)"}},
        // An error that terminate reports is the block's error in every command.
        {"info, terminate reports",
         {"info", module},
         "FAULT_FLAG=107 FAULT_KIND=mex-error FAULT_TEXT=late",
         {"blockhost info:", "late"}},
        {"linearize, terminate reports",
         {"linearize", module},
         "FAULT_FLAG=107 FAULT_KIND=mex-error FAULT_TEXT=late",
         {"blockhost linearize:", "late"}},
        // Bytes that are no UTF-8, in a start refusal and at terminate: the
        // JSON stays JSON (checked below), as check --json's does.
        {"info --json, a start refusal that is no UTF-8",
         {"info", "--json", module},
         "FAULT_FLAG=117 FAULT_KIND=mex-error FAULT_TEXT=\"$(printf 'bad\\377\\300')\"",
         {"refused to start"}},
        {"info --json, a terminate report that is no UTF-8",
         {"info", "--json", module},
         "FAULT_FLAG=107 FAULT_KIND=mex-error FAULT_TEXT=\"$(printf 'late\\377')\"",
         {"late"}},
    };
    for (const ModuleErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ProcessRun run = blockhost(c.args, c.environment);
        EXPECT_EQ(run.status, 1) << run.err;
        if (c.args[0] == "sizes") {
            EXPECT_EQ(run.out, ""); // run has written its CSV header
        }
        if (c.args[0] == "info" && c.args[1] == "--json") {
            EXPECT_TRUE(nlohmann::json::accept(run.out)) << run.out;
        }
        const std::vector<std::string> errLines = lines(run.err);
        ASSERT_EQ(errLines.size(), 1u) << run.err;
        for (const char* part : c.says) {
            EXPECT_NE(errLines[0].find(part), std::string::npos) << errLines[0];
        }
    }
}

// Output that cannot be written ends every command with one line and status 2.
TEST(BlockhostOutput, AWriteFailureIsOneLineAndStatusTwo) {
    const std::vector<std::vector<std::string>> commands = {
        {"--help"},
        {"check", "--list"},
        {"check", MODULE_PATH, "--only", "flag.10*"},
        {"check", MODULE_PATH, "--json", "--only", "flag.10*"},
        {"sizes", MODULE_PATH},
        {"sizes", "--json", MODULE_PATH},
        {"run", MODULE_PATH, "--stop", "1", "--quiet"},
    };
    for (const std::vector<std::string>& args : commands) {
        SCOPED_TRACE(args[0] + " " + (args.size() > 1 ? args[1] : ""));
        std::string command = shellQuoted(BLOCKHOST_PATH);
        for (const std::string& arg : args) {
            command.append(" ").append(shellQuoted(arg));
        }
        const fs::path err = scratch() / "full.err";
        const int raw =
            std::system((command + " >/dev/full 2>" + shellQuoted(err.string())).c_str());
        ASSERT_TRUE(WIFEXITED(raw));
        EXPECT_EQ(WEXITSTATUS(raw), 2);
        const std::vector<std::string> errLines = lines(readFile(err));
        ASSERT_EQ(errLines.size(), 1u) << readFile(err);
        EXPECT_NE(errLines[0].find("cannot write"), std::string::npos) << errLines[0];
    }
}

// ---- Bad input: one line on stderr, nothing on stdout, status 2 -------------

struct BadInput {
    const char* name;
    std::vector<std::string> args;
    const char* says; // part of the one line
};

fs::path fixture(const std::string& name, const std::string& content) {
    const fs::path path = scratch() / name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

std::vector<BadInput> badInputs() {
    const std::string missing = (scratch() / "no_such_module.mexa64").string();
    const std::string directory = scratch().string();
    const std::string text = fixture("not_a_library.mexa64", "t,u\n0,1\n").string();
    const std::string module = readFile(MODULE_PATH);
    const std::string truncated = fixture("truncated.mexa64", module.substr(0, 200)).string();
    // Cut in half: the loader would map segments past the end and fault.
    const std::string halved =
        fixture("halved.mexa64", module.substr(0, module.size() / 2)).string();
    std::vector<BadInput> cases;
    for (const char* command : {"sizes", "check", "run"}) {
        cases.push_back({"missing module", {command, missing}, "cannot load module"});
        cases.push_back({"directory", {command, directory}, "cannot load module"});
        cases.push_back({"not a library", {command, text}, "cannot load module"});
        cases.push_back({"truncated library", {command, truncated}, "cannot load module"});
        cases.push_back({"segments outside the file", {command, halved}, "lies outside the file"});
        cases.push_back(
            {"entry is data", {command, DATA_ENTRY_LIBRARY_PATH}, "mexFunction is not a function"});
        cases.push_back({"no entry", {command, NO_ENTRY_LIBRARY_PATH}, "has no mexFunction"});
        cases.push_back({"unknown option", {command, MODULE_PATH, "--bogus"}, "--bogus"});
        cases.push_back({"no module", {command}, "MODULE is missing: blockhost"});
    }
    cases.push_back({"unknown check", {"check", MODULE_PATH, "--only", "nope"}, "nope"});
    cases.push_back({"loading crashes",
                     {"check", CRASHING_LOAD_LIBRARY_PATH},
                     "loading it ended its process: SIGSEGV"});
    const std::string noDir = (scratch() / "no" / "such").string();
    const std::vector<BadInput> run = {
        {"negative step", {"--step", "-0.001"}, "step"},
        {"zero step", {"--step", "0"}, "step"},
        {"stop before start", {"--start", "1", "--stop", "0.5"}, "before the start"},
        {"interval not a multiple", {"--output-interval", "0.0015"}, "whole number of steps"},
        {"unwritable output", {"--output", noDir + "/out.csv"}, "cannot write"},
        {"unwritable plot", {"--plot", noDir + "/plot.svg"}, "cannot draw"},
    };
    for (BadInput c : run) {
        c.args.insert(c.args.begin(), {"run", MODULE_PATH});
        cases.push_back(c);
    }
    cases.push_back(
        {"no command",
         {},
         "a command is needed: sizes, check, run, info, linearize, bode, report, help"});
    cases.push_back({"unknown command", {"simulate", MODULE_PATH}, "simulate"});
    return cases;
}

TEST(BlockhostBadInput, OneLineAndStatusTwo) {
    for (const BadInput& c : badInputs()) {
        SCOPED_TRACE(std::string(c.name) + ": blockhost " +
                     (c.args.empty() ? std::string() : c.args[0]));
        const ProcessRun run = blockhost(c.args);
        EXPECT_EQ(run.status, 2) << run.err;
        EXPECT_EQ(run.out, "");
        const std::vector<std::string> errLines = lines(run.err);
        ASSERT_EQ(errLines.size(), 1u) << run.err;
        EXPECT_NE(errLines[0].find(c.says), std::string::npos) << errLines[0];
    }
}

} // namespace
