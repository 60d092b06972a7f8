// What a test reads from blockhost check's JSON report.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

// The names of the checks that did not pass; with `outcome`, those that ended so.
inline std::vector<std::string> failingChecks(const nlohmann::json& report,
                                              const std::string& outcome = "") {
    std::vector<std::string> names;
    for (const auto& check : report.at("checks")) {
        if (outcome.empty() ? check.at("outcome") != "PASS" : check.at("outcome") == outcome) {
            names.push_back(check.at("name"));
        }
    }
    return names;
}
