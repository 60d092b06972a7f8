/*
 * Turns the first interrupt into a stop request and the second into the immediate end of the
 * process. The constructor fills the globals and then installs the handler, which reads them from
 * then on; the destructor takes the handler out before it clears the pointer. The state is one set
 * of globals, so only one SignalStop may live at a time.
 */
#include "signal_stop.h"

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

// The line the second interrupt prints, made beforehand: a handler may only write.
char g_lastLine[128];
std::size_t g_lastLineSize = 0;

void makeLastLine(std::string_view command) {
    constexpr std::string_view SAID = ": interrupted again; ended at once\n";
    // A long command is cut so that the fixed ending, 35 bytes with its newline, still fits: up to
    // 93 bytes of it are kept. "blockhost run" gives 13 + 35 = 48 bytes. There is no terminating
    // null; the handlers write by g_lastLineSize.
    const std::size_t lead = std::min(command.size(), sizeof g_lastLine - SAID.size());
    std::memcpy(g_lastLine, command.data(), lead);
    std::memcpy(g_lastLine + lead, SAID.data(), SAID.size());
    g_lastLineSize = lead + SAID.size();
}

#if defined(_WIN32)

void onInterrupt(int signal) {
    if (g_interrupted != 0) {
        DWORD written = 0;
        WriteFile(GetStdHandle(STD_ERROR_HANDLE), g_lastLine, static_cast<DWORD>(g_lastLineSize),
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

void onSignal(int signal) {
    if (g_interrupted != 0) {
        const ssize_t written = write(STDERR_FILENO, g_lastLine, g_lastLineSize);
        (void)written; // nothing more can be done about it here
        // _exit may be called in a signal handler; exit may not, since it runs exit handlers and
        // flushes streams the interrupted code may be using.
        _exit(exitStatusOfSignal(signal));
    }
    g_interrupted = 1;
    g_stop->request(signal);
}

struct sigaction g_previous[2];
constexpr int SIGNALS[2] = {SIGINT, SIGTERM};

#endif

} // namespace

SignalStop::SignalStop(StopRequest& stop, std::string_view command) {
    // The globals are set before a handler is installed, as a signal can arrive directly
    // afterwards and onInterrupt or onSignal would use g_stop.
    g_stop = &stop;
    g_interrupted = 0;
    makeLastLine(command);
#if defined(_WIN32)
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
#else
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // Lets a system call that can be restarted, such as a blocked read, go on after the first
    // interrupt instead of failing with EINTR.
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
    // Puts back what was in force before the constructor, which need not be the default action.
    for (int i = 0; i < 2; ++i) {
        sigaction(SIGNALS[i], &g_previous[i], nullptr);
    }
#endif
    g_stop = nullptr;
}
