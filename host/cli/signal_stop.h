// While one lives, an interrupt does not end the process: SIGINT and SIGTERM (on
// Windows, the console's Ctrl+C, Ctrl+Break and close events, as SIGINT and
// SIGTERM) ask a StopRequest to end the run with the signal's number instead,
// so that the step loop finishes its row and the block is terminated. A
// second interrupt ends the process at once with the status below: the first
// may have come while the module is in a call that never returns.
#pragma once

#include <string_view>

#include "sim/stop_request.h"

class SignalStop {
  public:
    // `command` ("blockhost run") leads the line printed when a second
    // interrupt ends the process.
    SignalStop(StopRequest& stop, std::string_view command);
    ~SignalStop();
    SignalStop(const SignalStop&) = delete;
    SignalStop& operator=(const SignalStop&) = delete;
};

// The exit status of a run that `signal` stopped: 128 + its number, as a shell
// reports a process the signal ended (130 for SIGINT, 143 for SIGTERM).
inline int exitStatusOfSignal(int signal) {
    return 128 + signal;
}
