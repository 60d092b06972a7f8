#include "signal_stop.h"

#include "io/replacing_file.h"
#include "platform/program_runner.h"

#include <algorithm>
#include <csignal>
#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

// The handler can reach only what is global; StopRequest::request is lock-free.
StopRequest* g_stop = nullptr;
// Tells the first interrupt from the second, whichever signals they are: SIGINT and then SIGTERM
// also count as two.
volatile std::sig_atomic_t g_interrupted = 0; // an interrupt has asked the run to stop

// The lines a handler prints, made beforehand: a handler may only write.
struct LastLine {
    char text[160];
    std::size_t size = 0;
    void make(std::string_view command, std::string_view said) {
        const std::size_t lead = std::min(command.size(), sizeof text - said.size());
        std::memcpy(text, command.data(), lead);
        std::memcpy(text + lead, said.data(), said.size());
        size = lead + said.size();
    }
};
LastLine g_again; // a second interrupt
#if !defined(_WIN32)
LastLine g_overdue; // a SIGTERM or SIGHUP the command has not ended within a second
#endif

#if defined(_WIN32)

void onInterrupt(int signal) {
    if (g_interrupted != 0) {
        DWORD written = 0;
        WriteFile(GetStdHandle(STD_ERROR_HANDLE), g_again.text, static_cast<DWORD>(g_again.size),
                  &written, nullptr);
        TerminateProcess(GetCurrentProcess(), static_cast<UINT>(exitStatusOfSignal(signal)));
    }
    g_interrupted = 1;
    g_stop->request(signal);
}

// TRUE marks the event as handled, so Windows does not go on to its default handler, which would
// end the process. Other events, such as logoff, are passed on with FALSE.
BOOL WINAPI onConsoleEvent(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
        onInterrupt(SIGINT);
        return TRUE;
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
        onInterrupt(SIGTERM);
        return TRUE;
    default:
        return FALSE;
    }
}

#else

volatile std::sig_atomic_t g_signal = 0; // the first interrupt's

// Ends the process at once: the drawing program and the temporary files go
// with it (what the command had committed stays).
[[noreturn]] void endNow(const LastLine& line, int signal) {
    endRunningProgram();
    removeOpenTemporariesFromSignal();
    const ssize_t written = write(STDERR_FILENO, line.text, line.size);
    (void)written; // nothing more can be done about it here
    _exit(exitStatusOfSignal(signal));
}

void onSignal(int signal) {
    if (g_interrupted != 0) {
        endNow(g_again, signal);
    }
    g_interrupted = 1;
    g_signal = signal;
    g_stop->request(signal);
    // A drawing program looks at no stop request: it ends here, and the
    // command sees the stop once it returns.
    endRunningProgram();
    // SIGTERM and SIGHUP end the command within a second: the loop stops at
    // once, but the block's own code may be in a call that never returns.
    if (signal != SIGINT) {
        alarm(1);
    }
}

void onOverdue(int) {
    endNow(g_overdue, g_signal);
}

constexpr int SIGNAL_COUNT = 4;
struct sigaction g_previous[SIGNAL_COUNT];
constexpr int SIGNALS[SIGNAL_COUNT] = {SIGINT, SIGTERM, SIGHUP, SIGALRM};

#endif

} // namespace

SignalStop::SignalStop(StopRequest& stop, std::string_view command) {
    g_stop = &stop;
    g_interrupted = 0;
    g_again.make(command, ": interrupted again; ended at once\n");
#if !defined(_WIN32)
    g_overdue.make(command, ": interrupted; not done within a second, ended at once\n");
#endif
#if defined(_WIN32)
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
#else
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < SIGNAL_COUNT; ++i) {
        action.sa_handler = SIGNALS[i] == SIGALRM ? onOverdue : onSignal;
        sigaction(SIGNALS[i], &action, &g_previous[i]);
    }
#endif
}

SignalStop::~SignalStop() {
#if defined(_WIN32)
    SetConsoleCtrlHandler(onConsoleEvent, FALSE);
#else
    alarm(0);
    for (int i = 0; i < SIGNAL_COUNT; ++i) {
        sigaction(SIGNALS[i], &g_previous[i], nullptr);
    }
#endif
    g_stop = nullptr;
}
