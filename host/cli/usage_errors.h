// How blockhost's command line speaks when it is used wrongly or asked for
// help: one line per error, led by the command, that names the nearest known
// option or command for a misspelt one and says when a value must follow '='
// (CLI11's failure message); and help laid out by help_formatter.h.
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "io/word_match.h"

// Installs the formatter and the failure message on `app`; call before its
// commands are added, which take the formatter over.
void useBlockhostUsageMessages(CLI::App& app);

// A value of an option that must be one of `choices`, in any case (taken as
// the choice it matches, so use it with transform): a refusal names them and
// the nearest one.
CLI::Validator oneOf(std::vector<std::string> choices);

// A csv: input's separator: comma, semicolon, tab, ',' or ';'.
CLI::Validator csvSeparatorChoice();

// A value that must be a number (of `unit`, "seconds" say, when given).
CLI::Validator numberOf(std::string unit);

// A value that must be a whole number (a count of `what`, "frequencies" say).
CLI::Validator wholeNumberOf(std::string what);

// "blockhost run", or "blockhost" when no command was named.
std::string commandName(const CLI::App& app);
