/*
 * Builds a self-contained HTML page out of JSON blocks and writes it to a file. The adding methods
 * each put one escaped JSON text at the end of blocks_, and document() joins these in order, with
 * the title, the embedded styles and the scripts, into one text. blocksText() and addBlocks()
 * carry blocks from one page to another as lines of text, which works because a block never spans
 * two lines.
 */
#include "io/html_page.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/file_names.h"

// The embedded files (page_assets.cpp, made at build time).
extern const std::string_view UPLOT_SCRIPT;
extern const std::string_view UPLOT_STYLE;
extern const std::string_view UPLOT_LICENSE;
extern const std::string_view PAGE_SCRIPT;
extern const std::string_view PAGE_STYLE;

namespace {

using nlohmann::json;

// JSON text for the page: malformed UTF-8 in a module's text is replaced, and
// every '<' (which JSON holds only inside strings) is escaped, so that nothing
// in the data can close the script block it stands in.
std::string pageJson(const json& value) {
    // The indent of -1 keeps the JSON on one line, as blocksText() and addBlocks() need. Without
    // the replace handler, dump() would throw on malformed UTF-8.
    const std::string text = value.dump(-1, ' ', false, json::error_handler_t::replace);
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c == '<') {
            // A JSON parser turns the escape back into '<', so "a<b" reaches the page's script
            // unchanged.
            out += "\\u003c";
        } else {
            out += c;
        }
    }
    return out;
}

// For text that stands in the HTML itself, where JSON escapes mean nothing; document() uses it for
// the title element. Bytes beyond these four pass through, so UTF-8 stays intact.
std::string htmlText(std::string_view text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// A NaN or an infinite value goes into the page as null: a gap in its curve.
json numbers(const std::vector<double>& values) {
    json out = json::array();
    for (const double v : values) {
        out.push_back(std::isfinite(v) ? json(v) : json(nullptr));
    }
    return out;
}

const char* markKind(ChartMark::Kind kind) {
    switch (kind) {
    case ChartMark::Kind::Point:
        return "point";
    case ChartMark::Kind::VerticalLine:
        return "vline";
    case ChartMark::Kind::HorizontalLine:
        return "hline";
    case ChartMark::Kind::Band:
        // Band leaves the switch for the return below it, so a value outside the enum still gets a
        // string.
        break;
    }
    return "band";
}

// The library's minified file opens with a banner comment naming its home on
// the web; the page names no address, so the banner stays out (the licence
// goes into the page's head instead).
std::string_view withoutBanner(std::string_view script) {
    // A script that has no such banner, or one that is never closed, comes back whole. The result
    // is a view into the same text, not a copy.
    if (script.starts_with("/*!")) {
        const std::size_t end = script.find("*/");
        if (end != std::string_view::npos) {
            return script.substr(end + 2);
        }
    }
    return script;
}

} // namespace

const std::string& chartColour(std::size_t index) {
    // Static, so the returned reference stays valid after the call. The index wraps round: 5 gives
    // the last colour and 6 the first again.
    static const std::array<std::string, 6> COLOURS = {"#1f5fa8", "#c0392b", "#2e8b57",
                                                       "#8e44ad", "#d35400", "#555555"};
    return COLOURS[index % COLOURS.size()];
}

void HtmlPage::heading(const std::string& text) {
    blocks_.push_back(pageJson({{"kind", "heading"}, {"text", text}}));
}

void HtmlPage::paragraph(const std::string& text, bool note) {
    blocks_.push_back(pageJson({{"kind", "paragraph"}, {"text", text}, {"note", note}}));
}

void HtmlPage::preformatted(const std::string& text) {
    blocks_.push_back(pageJson({{"kind", "preformatted"}, {"text", text}}));
}

void HtmlPage::table(const std::vector<std::string>& head, const std::vector<Row>& rows,
                     const std::string& folded, bool open) {
    // Made an array at once, so that a table without rows holds [] and not null.
    json body = json::array();
    for (const Row& row : rows) {
        body.push_back({{"cells", row.cells}, {"kind", row.kind}});
    }
    blocks_.push_back(pageJson(
        {{"kind", "table"}, {"head", head}, {"rows", body}, {"folded", folded}, {"open", open}}));
}

void HtmlPage::chart(const Chart& chart) {
    json block = {{"kind", "chart"},        {"id", chart.id},         {"title", chart.title},
                  {"xLabel", chart.xLabel}, {"yLabel", chart.yLabel}, {"logX", chart.logX},
                  {"height", chart.height}, {"group", chart.group}};
    if (chart.points) {
        block["style"] = "points";
    }
    if (chart.yRange) {
        block["yRange"] = {chart.yRange->first, chart.yRange->second};
    }
    // Zero, a negative step or NaN leaves the key out of the block.
    if (chart.yStep > 0.0) {
        block["yStep"] = chart.yStep;
    }
    // Series that share their times share one array in the page.
    const bool shared =
        !chart.series.empty() &&
        std::all_of(chart.series.begin(), chart.series.end(),
                    [&](const ChartSeries& s) { return s.x == chart.series.front().x; });
    // The comparison is exact, and a NaN among the times equals nothing, so such series each keep
    // their own x. Three series of 1000 samples with the same times store 4000 numbers instead of
    // 6000. The test for emptiness matters because all_of is true of no series, and front() would
    // then have nothing to return.
    if (shared) {
        block["x"] = numbers(chart.series.front().x);
    }
    json series = json::array();
    for (const ChartSeries& s : chart.series) {
        json one = {{"label", s.label}, {"y", numbers(s.y)}, {"colour", s.colour}};
        if (!shared) {
            one["x"] = numbers(s.x);
        }
        if (s.hollow) {
            one["hollow"] = true;
        }
        series.push_back(std::move(one));
    }
    block["series"] = std::move(series);
    json marks = json::array();
    for (const ChartMark& m : chart.marks) {
        // A mark carries all its coordinates whatever its kind; dump() writes one that is not
        // finite as null.
        marks.push_back({{"kind", markKind(m.kind)},
                         {"x", m.x},
                         {"y", m.y},
                         {"y2", m.y2},
                         {"text", m.text},
                         {"colour", m.colour}});
    }
    block["marks"] = std::move(marks);
    blocks_.push_back(pageJson(block));
}

std::string HtmlPage::document() const {
    std::string blocks;
    for (const std::string& block : blocks_) {
        // The separator goes before each block but the first: A and B give "A,\nB".
        blocks += (blocks.empty() ? "" : ",\n") + block;
    }
    // The blocks are JSON text already and are spliced in as they stand; doubled braces are fmt's
    // way to write a single one.
    const std::string data =
        fmt::format("{{\"title\":{},\"blocks\":[\n{}]}}", pageJson(title_), blocks);
    // The licence of the embedded library, as it asks; it holds no "--".
    return fmt::format(
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        "<title>{}</title>\n<!-- Drawn with uPlot 1.6.\n{}\n-->\n<style>\n{}\n{}\n</style>\n"
        "</head>\n<body>\n<div id=\"page\"></div>\n<noscript>This page draws its charts with "
        "JavaScript; allow it to see them.</noscript>\n"
        "<script type=\"application/json\" id=\"page-data\">\n{}\n</script>\n"
        "<script>\n{}\n</script>\n<script>\n{}\n</script>\n</body>\n</html>\n",
        htmlText(title_), UPLOT_LICENSE, UPLOT_STYLE, PAGE_STYLE, data, withoutBanner(UPLOT_SCRIPT),
        PAGE_SCRIPT);
}

// Gives one block per line, in page order and without the title, in the form addBlocks() reads.
std::string HtmlPage::blocksText() const {
    std::string text;
    for (const std::string& block : blocks_) {
        text += block + '\n'; // a block's JSON holds no line break
    }
    return text;
}

void HtmlPage::addBlocks(const std::string& text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t end = text.find('\n', begin);
        // A last line without a line break is still read.
        if (end == std::string::npos) {
            end = text.size();
        }
        // Parsed and written again, so that only JSON escaped for the page gets in.
        const json block = json::parse(text.substr(begin, end - begin), nullptr, false);
        // With exceptions turned off, parse() returns a discarded value for bad JSON, which is no
        // object. Such a line, an empty one, or one without a "kind" is skipped silently.
        if (block.is_object() && block.contains("kind")) {
            blocks_.push_back(pageJson(block));
        }
        begin = end + 1;
    }
}

// Returns nothing on success, else the reason without the path, which the caller has to add.
std::optional<std::string> writeHtmlPage(const HtmlPage& page, const std::string& path) {
    std::FILE* file = openFile(path, "wb");
    if (file == nullptr) {
        return fmt::format("cannot open it: {}", std::strerror(errno));
    }
    const std::string text = page.document();
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // Kept here because fclose may change errno.
    const int writeError = errno;
    // fclose stands first in the condition so that the file is closed after a short write too. Its
    // own result counts as well, since buffered bytes may fail to reach the disk only then.
    if (std::fclose(file) != 0 || !written) {
        return fmt::format("cannot write it: {}", std::strerror(written ? errno : writeError));
    }
    return std::nullopt;
}

// Only what follows the last dot counts, in either case: "run.HTML" is a page, "run.html.txt" is
// not. A dot in a folder's name does no harm, as "a.b/c" yields ".b/c".
bool isHtmlPage(const std::string& path) {
    const auto dot = path.rfind('.');
    if (dot == std::string::npos) {
        return false;
    }
    std::string extension = path.substr(dot);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".html" || extension == ".htm";
}
