/*
 * Shows how far a run has come, in a way settled when the object is built: a bar redrawn in place
 * on a terminal, an occasional line elsewhere if asked for, otherwise nothing. onProgress may be
 * called at every step, since it limits the output by the clock before drawBar or writeLine
 * formats anything. Call finish() after the last step, so that the bar is wiped before other text
 * follows.
 */
#include "progress_bar.h"

#include <fmt/format.h>

#if defined(_WIN32)
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

#include "platform/diagnostics.h"

namespace {

constexpr auto SHOW_AFTER = std::chrono::seconds(1);
constexpr auto REDRAW_EVERY = std::chrono::milliseconds(100);
// Off a terminal every report stays in the log: a few of them, not a stream.
constexpr auto LINE_EVERY = std::chrono::seconds(5);
constexpr int BAR_WIDTH = 40;

} // namespace

// lines_ reads terminal_ and lastDrawn_ reads started_, so the class must declare them in this
// order. Starting lastDrawn_ at the start time holds the first line back for LINE_EVERY.
ProgressBar::ProgressBar(std::FILE* stream, bool linesOffTerminal)
    : stream_(stream), terminal_(isatty(fileno(stream)) != 0),
      lines_(!terminal_ && linesOffTerminal), started_(Clock::now()), lastDrawn_(started_) {}

void ProgressBar::onProgress(std::int64_t step, std::int64_t steps) {
    if (!terminal_ && !lines_) {
        return;
    }
    const auto now = Clock::now();
    // A run of no steps counts as complete, which avoids dividing by zero.
    const double done = steps > 0 ? static_cast<double>(step) / static_cast<double>(steps) : 1.0;
    if (lines_) {
        if (now - lastDrawn_ >= LINE_EVERY && step < steps) {
            writeLine(step, steps, done);
            lastDrawn_ = now;
        }
        return;
    }
    // A run shorter than SHOW_AFTER draws no bar at all.
    if (now - started_ < SHOW_AFTER || (drawn_ && now - lastDrawn_ < REDRAW_EVERY)) {
        return;
    }
    drawBar(done);
    lastDrawn_ = now;
}

void ProgressBar::drawBar(double done) {
    // `done` must lie between 0 and 1, or a field width turns negative. At 0.5 the bar has 20 #
    // and 20 -.
    const int filled = static_cast<int>(done * BAR_WIDTH);
    writeDiagnostic(stream_, fmt::format("\r[{:#<{}}{:-<{}}] {:3.0f}%", "", filled, "",
                                         BAR_WIDTH - filled, 100.0 * done));
    std::fflush(stream_);
    drawn_ = true;
}

void ProgressBar::writeLine(std::int64_t step, std::int64_t steps, double done) {
    const double seconds = std::chrono::duration<double>(Clock::now() - started_).count();
    // Assumes the pace so far continues: 30 s at a quarter done leaves 30 * 0.75 / 0.25 = 90 s.
    const double left = done > 0.0 ? seconds * (1.0 - done) / done : 0.0;
    writeDiagnostic(stream_,
                    fmt::format("blockhost run: {:.1f}% ({} of {} steps), about {:.0f} s to go\n",
                                100.0 * done, step, steps, left));
    std::fflush(stream_);
}

void ProgressBar::finish() {
    if (drawn_) {
        // The bar takes 47 columns: 40 and two brackets, a space, three digits and the percent
        // sign. These 48 spaces cover it.
        writeDiagnostic(stream_, fmt::format("\r{:<{}}\r", "", BAR_WIDTH + 8));
        std::fflush(stream_);
        drawn_ = false;
    }
}
