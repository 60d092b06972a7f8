// A double as the FMU's messages and descriptions write it: the shortest text
// that reads back as the same double ("0.0025", not "0.0025000000000000001").
#pragma once

#include <charconv>
#include <string>

inline std::string shortestNumberText(double value) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}
