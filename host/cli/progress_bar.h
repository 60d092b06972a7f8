// A progress bar on a terminal, for runs that take longer than about a second.
#pragma once

#include <chrono>
#include <cstdio>

#include "sim/simulation.h"

class ProgressBar final : public ProgressSink {
  public:
    // Draws only when `stream` is a terminal.
    explicit ProgressBar(std::FILE* stream);
    void onProgress(std::int64_t step, std::int64_t steps) override;
    // Clears the bar, if one was drawn.
    void finish();

  private:
    using Clock = std::chrono::steady_clock;
    std::FILE* stream_;
    bool enabled_;
    bool drawn_ = false;
    Clock::time_point started_;
    Clock::time_point lastDrawn_;
};
