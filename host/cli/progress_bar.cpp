#include "progress_bar.h"

#include <fmt/format.h>

#if defined(_WIN32)
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

namespace {

constexpr auto SHOW_AFTER = std::chrono::seconds(1);
constexpr auto REDRAW_EVERY = std::chrono::milliseconds(100);
constexpr int BAR_WIDTH = 40;

} // namespace

ProgressBar::ProgressBar(std::FILE* stream)
    : stream_(stream), enabled_(isatty(fileno(stream)) != 0), started_(Clock::now()) {}

void ProgressBar::onProgress(std::int64_t step, std::int64_t steps) {
    if (!enabled_) {
        return;
    }
    const auto now = Clock::now();
    if (now - started_ < SHOW_AFTER || (drawn_ && now - lastDrawn_ < REDRAW_EVERY)) {
        return;
    }
    const double done = steps > 0 ? static_cast<double>(step) / static_cast<double>(steps) : 1.0;
    const int filled = static_cast<int>(done * BAR_WIDTH);
    fmt::print(stream_, "\r[{:#<{}}{:-<{}}] {:3.0f}%", "", filled, "", BAR_WIDTH - filled,
               100.0 * done);
    std::fflush(stream_);
    drawn_ = true;
    lastDrawn_ = now;
}

void ProgressBar::finish() {
    if (drawn_) {
        fmt::print(stream_, "\r{:<{}}\r", "", BAR_WIDTH + 8);
        std::fflush(stream_);
        drawn_ = false;
    }
}
