// What a test reads from blockhost check's JSON report.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

// The names of the checks that did not pass.
inline std::vector<std::string> failingChecks(const nlohmann::json& report) {
    std::vector<std::string> names;
    for (const auto& check : report.at("checks")) {
        if (check.at("outcome") != "PASS") {
            names.push_back(check.at("name"));
        }
    }
    return names;
}
