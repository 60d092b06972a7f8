// blockhost's subcommands. Each registers its options on the app and returns the
// function that runs it; the function returns the process's exit status.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>

using CommandRunner = std::function<int()>;

// Exit statuses shared by every subcommand.
inline constexpr int EXIT_OK = 0;
inline constexpr int EXIT_MODULE_ERROR = 1;    // the module reported an error
inline constexpr int EXIT_USAGE = 2;           // bad usage, unloadable module, unreadable input
inline constexpr int EXIT_NOTHING_CHECKED = 3; // check: none of the module's method checks ran
// Standard output was a pipe whose reader went away: main ends the process as
// a write to a closed pipe ends the standard tools (closed_pipe.h).
inline constexpr int EXIT_CLOSED_PIPE = 141;

CommandRunner addSizesCommand(CLI::App& app);
CommandRunner addCheckCommand(CLI::App& app);
CommandRunner addRunCommand(CLI::App& app);
CommandRunner addInfoCommand(CLI::App& app);
CommandRunner addLinearizeCommand(CLI::App& app);
CommandRunner addBodeCommand(CLI::App& app);
CommandRunner addReportCommand(CLI::App& app);
CommandRunner addHelpCommand(CLI::App& app);
