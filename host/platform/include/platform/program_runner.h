// Running a helper program (gnuplot): the host's one other platform-specific
// piece besides loading libraries. One file per platform implements it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The full path of `program` found on PATH, or nothing.
std::optional<std::string> findProgram(std::string_view program);

// Runs the program at `path` (no shell), writes `input` to its standard input
// and waits. Returns why it failed (could not start, exit status), or nothing.
// With `errorText`, what the program writes to its standard error is kept
// there (its first 64 KiB) rather than reaching ours.
std::optional<std::string> runWithInput(const std::string& path, std::string_view input,
                                        std::string* errorText = nullptr);

// Ends the program runWithInput is running now, if any (SIGKILL): for an
// interrupt's handler, which may call it (it only reads an atomic and kills),
// so that the drawing ends with the command rather than after it.
void endRunningProgram() noexcept;

// How much of a program's standard error runWithInput keeps.
inline constexpr std::size_t KEPT_ERROR_TEXT = 64 * 1024;
