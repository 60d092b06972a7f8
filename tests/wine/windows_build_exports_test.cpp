// The export tables of the Windows build's files, read by the Linux host: the
// module exports its entry alone, and the exports check fails on a library
// that exports anything else, naming what it found.
#include <gtest/gtest.h>

#include <algorithm>

#include "check/conformance.h"
#include "platform/exported_symbols.h"

namespace {

TEST(WindowsBuildExports, TheModuleExportsItsEntryAlone) {
    const ExportedSymbols symbols = readExportedSymbols(WINDOWS_MODULE_PATH);
    EXPECT_EQ(symbols.format, BinaryFormat::Pe);
    ASSERT_EQ(symbols.status, ExportedSymbols::Status::Read) << symbols.problem;
    EXPECT_EQ(symbols.names, std::vector<std::string>{"mexFunction"});
}

std::vector<CheckResult> battery(const std::string& path, const std::vector<std::string>& names) {
    BatterySettings settings;
    settings.jobs = 4;
    std::vector<CheckResult> results;
    runConformance(path, names, settings, [&](const CheckResult& r) { results.push_back(r); });
    return results;
}

// The exports check reads the file it is given without loading it.
TEST(WindowsBuildExports, TheCheckFailsOnALibraryWithOtherExports) {
    const std::vector<CheckResult> results = battery(LIBMEX_DLL_PATH, {"exports"});
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].outcome, CheckOutcome::Fail);
    EXPECT_NE(results[0].detail.find("expected mexFunction alone to be exported, found: "),
              std::string::npos)
        << results[0].detail;
    EXPECT_NE(results[0].detail.find("mexErrMsgTxt"), std::string::npos) << results[0].detail;
}

// The Windows module on Linux: its exports are checked, and every check that
// would load it is skipped, saying why.
TEST(WindowsBuildExports, OnLinuxOnlyTheExportsCheckRuns) {
    const std::vector<CheckResult> results = battery(WINDOWS_MODULE_PATH, conformanceCheckNames());
    ASSERT_EQ(results.size(), conformanceCheckNames().size());
    for (const CheckResult& r : results) {
        SCOPED_TRACE(r.name);
        if (r.name == "exports") {
            EXPECT_EQ(r.outcome, CheckOutcome::Pass) << r.detail;
        } else {
            EXPECT_EQ(r.outcome, CheckOutcome::Skip);
            EXPECT_NE(r.detail.find(WINDOWS_MODULE_KIND), std::string::npos) << r.detail;
        }
    }
}

} // namespace
