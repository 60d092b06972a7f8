/*
 * Decides before drawing whether a plot can go to a path: a page is checked here, any other path
 * by the gnuplot check.
 */
#include "io/plot_file.h"

#include <fmt/format.h>

#include "io/gnuplot_script.h"
#include "io/html_page.h"
#include "io/output_path.h"
#include "io/printable.h"

std::optional<std::string> checkCanDrawPlot(const std::string& path, const std::string& title) {
    if (!isHtmlPage(path)) {
        return checkCanDrawWithGnuplot(path, title);
    }
    // The page is written by name, as a picture is (plot_file.h).
    if (!canHoldPicture(path)) {
        return fmt::format("cannot draw '{}': a page is written into a regular file, not into a "
                           "pipe, a device or an open descriptor",
                           printable(path));
    }
    // Asked only once pipes, devices and descriptors are refused, since whyNotWritable accepts
    // those that can be written.
    if (auto reason = whyNotWritable(path)) {
        return fmt::format("cannot draw '{}': {}", printable(path), *reason);
    }
    return std::nullopt;
}
