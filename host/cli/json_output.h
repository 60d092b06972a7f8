// Every command's JSON, written by one rule: two-space indents, and a byte
// that is not UTF-8 (in a module's path, or in a message the block wrote)
// replaced by U+FFFD rather than ending the command, so that the document is
// always valid JSON.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

inline std::string jsonText(const nlohmann::json& document) {
    return document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}
