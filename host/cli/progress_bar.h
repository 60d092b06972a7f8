// How far a run has come: a bar on a terminal, for runs that take longer than
// about a second; off a terminal (a log, a CI job), a line every few seconds
// when asked for (--progress), and nothing otherwise.
#pragma once

#include <chrono>
#include <cstdio>

#include "sim/simulation.h"

class ProgressBar final : public ProgressSink {
  public:
    // Draws a bar when `stream` is a terminal; writes lines off one when
    // `linesOffTerminal`.
    ProgressBar(std::FILE* stream, bool linesOffTerminal);
    void onProgress(std::int64_t step, std::int64_t steps) override;
    // Clears the bar, if one was drawn.
    void finish();

  private:
    using Clock = std::chrono::steady_clock;
    void drawBar(double done);
    void writeLine(std::int64_t step, std::int64_t steps, double done);

    std::FILE* stream_;
    bool terminal_;
    bool lines_;
    bool drawn_ = false;
    Clock::time_point started_;
    Clock::time_point lastDrawn_;
};
