// How blockhost's command line speaks when it is used wrongly or asked for
// help: one line per error, led by the command, that names the nearest known
// option or command for a misspelt one and says when a value must follow '='
// (CLI11's failure message); and help texts whose option names show no
// parser syntax (CLI11's formatter).
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <string_view>
#include <vector>

// Installs the formatter and the failure message on `app`; call before its
// commands are added, which take the formatter over.
void useBlockhostUsageMessages(CLI::App& app);

// The word of `known` nearest to `word` when it is near enough to be a slip of
// the keyboard (a few letters off), or empty.
std::string nearestWord(std::string_view word, const std::vector<std::string>& known);

// A value of an option that must be one of `choices`: a refusal names them and
// the nearest one.
CLI::Validator oneOf(std::vector<std::string> choices);

// A value that must be a number (of `unit`, "seconds" say, when given).
CLI::Validator numberOf(std::string unit);

// A value that must be a whole number (a count of `what`, "frequencies" say).
CLI::Validator wholeNumberOf(std::string what);

// "blockhost run", or "blockhost" when no command was named.
std::string commandName(const CLI::App& app);
