#include "block_call_end.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "commands.h"
#include "io/replacing_file.h"
#include "sim/call_in_progress.h"
#include "sim/flag_names.h"

#if defined(_WIN32)
#include <io.h>
#else
#include <csignal>
#include <unistd.h>
#endif

namespace {

const char* g_command = "blockhost";

// A line put together without taking memory or a lock, for the handlers.
class Line {
  public:
    void add(const char* text) {
        const std::size_t n = std::min(std::strlen(text), sizeof text_ - 1 - size_);
        std::memcpy(text_ + size_, text, n);
        size_ += n;
    }
    void add(double value) {
        char digits[32];
        const auto [end, error] = std::to_chars(digits, digits + sizeof digits - 1, value);
        *(error == std::errc() ? end : digits) = '\0';
        add(digits);
    }
    void add(std::int32_t value) {
        char digits[16];
        const auto [end, error] = std::to_chars(digits, digits + sizeof digits - 1, value);
        *(error == std::errc() ? end : digits) = '\0';
        add(digits);
    }
    // Written to standard error as far as it goes.
    void write() const {
#if defined(_WIN32)
        (void)::_write(2, text_, static_cast<unsigned>(size_));
#else
        const ssize_t written = ::write(STDERR_FILENO, text_, size_);
        (void)written; // nothing more can be done about it here
#endif
    }

  private:
    char text_[512];
    std::size_t size_ = 0;
};

// "blockhost run: WHAT in flag 104 (mdlOutputs) at t = 0.005\n", or "outside
// the block's calls" when no call is in progress.
void writeLine(const char* what) {
    Line line;
    line.add(g_command);
    line.add(": ");
    line.add(what);
    if (const std::optional<BlockCallPlace> place = blockCallInProgress()) {
        line.add(" in flag ");
        line.add(place->flag);
        line.add(" (");
        line.add(methodNameOfFlag(place->flag));
        line.add(") at t = ");
        line.add(place->time);
    } else {
        line.add(" outside the block's calls");
    }
    line.add("\n");
    line.write();
}

// An exit that the module made: exit() runs this before the process ends.
void onExit() {
    if (!blockCallInProgress()) {
        return; // the command's own end
    }
    writeLine("the module called exit");
    removeOpenTemporaries();
    std::_Exit(EXIT_MODULE_ERROR);
}

#if !defined(_WIN32)
const char* crashText(int signal) {
    switch (signal) {
    case SIGSEGV:
        return "the process crashed (SIGSEGV, a segmentation fault)";
    case SIGBUS:
        return "the process crashed (SIGBUS, a bus error)";
    case SIGFPE:
        return "the process crashed (SIGFPE, an arithmetic exception)";
    case SIGILL:
        return "the process crashed (SIGILL, an illegal instruction)";
    default:
        return "the process aborted (SIGABRT)";
    }
}

void onCrash(int signal) {
    writeLine(crashText(signal));
    // The handler was reset to the default: once this returns, the signal,
    // raised again or met again at the faulting instruction, ends the process
    // with its own status.
    std::raise(signal);
}

// A stack of its own, so that a crash by stack overflow still gets its line.
alignas(16) char g_crashStack[64 * 1024];
#endif

} // namespace

void watchBlockCalls(const char* command) {
    g_command = command;
    static const bool exitWatched = std::atexit(onExit) == 0;
    (void)exitWatched;
#if !defined(_WIN32)
    stack_t stack{};
    stack.ss_sp = g_crashStack;
    stack.ss_size = sizeof g_crashStack;
    sigaltstack(&stack, nullptr);
    struct sigaction action {};
    action.sa_handler = onCrash;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_ONSTACK | SA_RESETHAND;
    for (const int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
        sigaction(signal, &action, nullptr);
    }
#endif
}
