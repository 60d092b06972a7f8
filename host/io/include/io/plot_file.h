// What a --plot file can be: an HTML page (.html or .htm), which the host
// writes itself, or a picture (.svg or .png), which gnuplot draws.
#pragma once

#include <optional>
#include <string>

// Why a plot cannot be drawn into `path` with `title`, asked before a run or
// an analysis: a page needs a regular file it can write (no pipe, device or
// open descriptor: it is written by name); a picture needs gnuplot too
// (checkCanDrawWithGnuplot), and is refused without it in one line that names
// the page as what works here. Nothing when it can be drawn.
std::optional<std::string> checkCanDrawPlot(const std::string& path, const std::string& title);
