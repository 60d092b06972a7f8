// A self-contained HTML page: headings, paragraphs, tables and interactive
// charts (zoom, pan, the values under the pointer, curves on and off). The
// page carries its data, its chart library (uPlot, embedded at build time)
// and its script inline, and refers to nothing outside itself, so that it
// opens in any browser on any machine, off the network too.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

struct ChartSeries {
    std::string label;
    std::vector<double> x; // ascending, for a line chart
    std::vector<double> y; // a NaN or an infinite value is a gap
    std::string colour;
    bool hollow = false; // points drawn as rings (a points chart)
};

// Drawn over a chart, in the chart's units.
struct ChartMark {
    enum class Kind { Point, VerticalLine, HorizontalLine, Band };
    Kind kind = Kind::Point;
    double x = 0.0;  // a point's x, a vertical line's
    double y = 0.0;  // a point's y, a horizontal line's, a band's lower edge
    double y2 = 0.0; // a band's upper edge
    std::string text;
    std::string colour;
};

struct Chart {
    std::string id; // the chart's element id: what a test looks it up by
    std::string title;
    std::string xLabel;
    std::string yLabel;
    bool logX = false;
    bool points = false; // points alone, no lines (the complex plane)
    int height = 300;    // in CSS pixels
    std::optional<std::pair<double, double>> yRange;
    double yStep = 0.0; // the y axis's tick spacing, or 0 for the library's choice
    // Charts of one group share the pointer and the zoom of their x axis.
    std::string group;
    std::vector<ChartSeries> series;
    std::vector<ChartMark> marks;
};

// The colours of a chart's curves, in turn (as the SVG pictures have them).
const std::string& chartColour(std::size_t index);

class HtmlPage {
  public:
    explicit HtmlPage(std::string title) : title_(std::move(title)) {}

    void heading(const std::string& text);
    // A note stands out from the text around it (a run that was thinned).
    void paragraph(const std::string& text, bool note = false);
    void preformatted(const std::string& text);
    struct Row {
        std::vector<std::string> cells;
        std::string kind; // "pass", "fail", "skip" or empty: how the row is shown
    };
    // A long table may be folded under a line that opens it (`folded`), open
    // at first when `open`.
    void table(const std::vector<std::string>& head, const std::vector<Row>& rows,
               const std::string& folded = "", bool open = false);
    void chart(const Chart& chart);

    // The whole document.
    std::string document() const;

    // The blocks added so far as text, one line each, for a page made in
    // parts (in child processes); addBlocks() adds such text to a page. A
    // line that is no block is left out.
    std::string blocksText() const;
    void addBlocks(const std::string& text);

  private:
    std::string title_;
    std::vector<std::string> blocks_; // each block as JSON
};

// Writes `page` into the file at `path` (UTF-8 name); why not, or nothing.
std::optional<std::string> writeHtmlPage(const HtmlPage& page, const std::string& path);

// Whether `path` names an HTML page (.html or .htm, in either case).
bool isHtmlPage(const std::string& path);
