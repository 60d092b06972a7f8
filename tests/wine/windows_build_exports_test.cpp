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

// The check reads the file it is given, while the calls of the other checks go
// to the loaded module: here the Linux module, with libmex.dll's table.
TEST(WindowsBuildExports, TheCheckFailsOnALibraryWithOtherExports) {
    const Module module(LINUX_MODULE_PATH);
    const std::vector<CheckResult> results = runConformance(module, LIBMEX_DLL_PATH, {"exports"});
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].outcome, CheckOutcome::Fail);
    EXPECT_NE(results[0].detail.find("expected mexFunction alone to be exported, found: "),
              std::string::npos)
        << results[0].detail;
    EXPECT_NE(results[0].detail.find("mexErrMsgTxt"), std::string::npos) << results[0].detail;
}

} // namespace
