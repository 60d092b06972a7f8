// What every picture the host draws with gnuplot shares: the terminal chosen
// by the file's extension, texts quoted for a script, the checks before a
// drawing and the run of gnuplot on a script.
#pragma once

#include <optional>
#include <string>
#include <string_view>

inline constexpr char GNUPLOT_PROGRAM[] = "gnuplot";

// The gnuplot terminal for `path` (.svg or .png, in either case), or null.
const char* gnuplotTerminalFor(const std::string& path);

// The script's first lines: the terminal for `path` and the file `into` that
// gnuplot writes (the plot's path, or a temporary file that takes its place).
// The name is UTF-8, as every file name inside the host is; on Windows gnuplot
// is told so, and opens it through the wide-character calls.
std::string gnuplotOutputCommands(const std::string& path, const std::string& into);

// A gnuplot single-quoted string: a quote inside is written twice, and nothing
// else in it is read (no backslash escapes). A line end would end the command,
// so texts that hold one must not get here (checkCanDrawWithGnuplot).
std::string gnuplotQuoted(std::string_view text);

// Why `path` cannot be drawn with `title` (a control character in either, not
// .svg or .png, gnuplot missing, the file not writable), or nothing.
std::optional<std::string> checkCanDrawWithGnuplot(const std::string& path,
                                                   const std::string& title);

// Whether `path` names an SVG picture (.svg in either case).
bool isSvgPicture(const std::string& path);

// Runs gnuplot on `script`, which draws into `written` the picture a message
// calls `shownPath`; returns why it failed, or nothing. gnuplot exits 0 when
// its writes fail, so the picture is read back and must be whole. An SVG
// then gets `title` as its own title.
std::optional<std::string> drawWithGnuplot(const std::string& shownPath, const std::string& script,
                                           const std::string& written, const std::string& title);
