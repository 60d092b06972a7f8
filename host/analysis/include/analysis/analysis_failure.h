// Why an analysis could not be made: the block's fault (it ended with an error,
// refused to start or gave a non-finite value: status 1) or the user's (an
// operating point of the wrong width, a frequency that is not positive:
// status 2). The message is one line, ready to print.
#pragma once

#include <stdexcept>
#include <string>

#include "sim/block_session.h"

class AnalysisFailure : public std::runtime_error {
  public:
    enum class Cause { Block, Usage };
    AnalysisFailure(Cause cause, const std::string& message)
        : std::runtime_error(message), cause_(cause) {}
    Cause cause() const { return cause_; }

    // The failure a session's outcome names: the block's own when it reported
    // or gave a non-finite value, else a usage failure.
    static AnalysisFailure of(const RunOutcome& outcome);

  private:
    Cause cause_;
};
