// While one lives, an interrupt does not end the process: SIGINT and SIGTERM (on
// Windows, the console's Ctrl+C, Ctrl+Break and close events, as SIGINT and
// SIGTERM) ask a StopRequest to end the run with the signal's number instead,
// so that the step loop finishes its row and the block is terminated.
#pragma once

#include "sim/stop_request.h"

class SignalStop {
  public:
    explicit SignalStop(StopRequest& stop);
    ~SignalStop();
    SignalStop(const SignalStop&) = delete;
    SignalStop& operator=(const SignalStop&) = delete;
};

// The exit status of a run that `signal` stopped: 128 + its number, as a shell
// reports a process the signal ended (130 for SIGINT, 143 for SIGTERM).
inline int exitStatusOfSignal(int signal) {
    return 128 + signal;
}
