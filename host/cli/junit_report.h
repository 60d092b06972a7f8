// A JUnit XML report of the battery, for CI systems: one testcase per check.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sim/stop_request.h"

struct JunitCase {
    std::string name;
    std::string outcome; // PASS, FAIL or SKIP
    std::string detail;
    double seconds = 0.0;
    std::string reproduce; // the command that runs the check alone
};

// Writes the report beside `path` and renames it over it once whole, as every
// output is; returns why it could not, or nothing. Every text is made legal XML.
// A report that is a pipe waits for its reader until `stop` is asked. "-" is
// standard output, whose failed write throws std::system_error as every
// write there does (main says it in one line).
std::optional<std::string> writeJunitReport(const std::string& path, const std::string& suite,
                                            const std::vector<JunitCase>& cases,
                                            const StopRequest* stop);
