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
    if (auto reason = whyNotWritable(path)) {
        return fmt::format("cannot draw '{}': {}", printable(path), *reason);
    }
    return std::nullopt;
}
