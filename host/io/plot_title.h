// A plot's title in words, and the same title as the SVG's own, which gnuplot
// leaves as "Gnuplot" (its svg terminal takes a name of letters, digits and _
// alone).
#pragma once

#include <optional>
#include <string>

#include "sim/sample_observer.h"

// "`what`; classic Runge-Kutta, h = 0.001 s": what the run simulated, then its
// solver and step.
std::string plotTitle(const std::string& what, const RunPlan& plan);

// Writes `title` into the SVG file at `path` as its <title>; why not, or nothing.
std::optional<std::string> setSvgTitle(const std::string& path, const std::string& title);
