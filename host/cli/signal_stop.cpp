#include "signal_stop.h"

#include <csignal>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

// The handler can reach only what is global; StopRequest::request is lock-free.
StopRequest* g_stop = nullptr;

#if defined(_WIN32)

BOOL WINAPI onConsoleEvent(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
        g_stop->request(SIGINT);
        return TRUE;
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
        g_stop->request(SIGTERM);
        return TRUE;
    default:
        return FALSE;
    }
}

#else

void onSignal(int signal) {
    g_stop->request(signal);
}

struct sigaction g_previous[2];
constexpr int SIGNALS[2] = {SIGINT, SIGTERM};

#endif

} // namespace

SignalStop::SignalStop(StopRequest& stop) {
    g_stop = &stop;
#if defined(_WIN32)
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
#else
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < 2; ++i) {
        sigaction(SIGNALS[i], &action, &g_previous[i]);
    }
#endif
}

SignalStop::~SignalStop() {
#if defined(_WIN32)
    SetConsoleCtrlHandler(onConsoleEvent, FALSE);
#else
    for (int i = 0; i < 2; ++i) {
        sigaction(SIGNALS[i], &g_previous[i], nullptr);
    }
#endif
    g_stop = nullptr;
}
