// Children by fork: each job runs in a copy of this process and writes its
// frames to a pipe. The parent waits for all its children in one poll loop.
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "child_frames.h"
#include "platform/child_runs.h"

namespace {

using Clock = std::chrono::steady_clock;

// ---- In the child ----------------------------------------------------------

int handBackFd = -1;
std::uintptr_t stackLow = 0; // the lowest address of the main stack, guard page and all

void writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

// A fault just below the stack is the stack running out, which a plain SIGSEGV
// would not say. The note is written from the signal handler, with the frame
// built beforehand, and the signal is then taken as it would have been.
char overflowFrame[64];
std::size_t overflowFrameSize = 0;

void onFault(int number, siginfo_t* info, void*) {
    const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    constexpr std::uintptr_t NEAR = 1u << 20;
    if (stackLow != 0 && address + NEAR >= stackLow && address < stackLow + NEAR) {
        writeAll(handBackFd, overflowFrame, overflowFrameSize);
    }
    std::signal(number, SIG_DFL);
    raise(number);
}

void watchForStackOverflow() {
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
        void* low = nullptr;
        std::size_t size = 0;
        if (pthread_attr_getstack(&attributes, &low, &size) == 0) {
            stackLow = reinterpret_cast<std::uintptr_t>(low);
        }
        pthread_attr_destroy(&attributes);
    }
    const std::string frame = encodeFrame(FRAME_CAUSE, "stack overflow");
    std::memcpy(overflowFrame, frame.data(), frame.size());
    overflowFrameSize = frame.size();
    // The handler needs a stack of its own: the overflowed one has no space left.
    static char alternate[1 << 16];
    stack_t stack{};
    stack.ss_sp = alternate;
    stack.ss_size = sizeof alternate;
    sigaltstack(&stack, nullptr);
    struct sigaction action {};
    action.sa_sigaction = onFault;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    sigaction(SIGSEGV, &action, nullptr);
    sigaction(SIGBUS, &action, nullptr);
}

// The child's standard streams are the battery's own pipe (`output`, which
// the parent copies to its standard error) and the null device, never the
// battery's streams: whatever the module leaves behind (a daemon it started)
// then holds no stream of this program's, and its output cannot land in the
// report. A child that cannot arrange that must not run the module.
bool setUpStreams(int fd, int output) {
    const int nothing = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (nothing >= 0 && dup2(nothing, STDIN_FILENO) >= 0 && dup2(output, STDOUT_FILENO) >= 0 &&
        dup2(output, STDERR_FILENO) >= 0) {
        close(nothing);
        close(output);
        return true;
    }
    const std::string frame = encodeFrame(
        FRAME_CAUSE,
        std::string("cannot give the child standard streams of its own: ") + std::strerror(errno));
    writeAll(fd, frame.data(), frame.size());
    return false;
}

[[noreturn]] void runChild(const ChildJob& job, int fd, int output, pid_t parent) {
    handBackFd = fd;
    // A group of its own, so that whatever the module starts is killed with
    // it; and death with the parent, however the parent ends.
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) {
        _exit(1); // the parent is gone already
    }
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    // Its group is not the terminal's: a module that touches the terminal
    // gets an error rather than being stopped until the time limit.
    std::signal(SIGTTOU, SIG_IGN);
    std::signal(SIGTTIN, SIG_IGN);
    if (!setUpStreams(fd, output)) {
        _exit(0);
    }
    watchForStackOverflow();
    std::string frame;
    try {
        frame = encodeFrame(FRAME_RESULT, job.work());
    } catch (const std::exception& e) {
        frame = encodeFrame(FRAME_CAUSE, std::string("a C++ exception: ") + e.what());
    } catch (...) {
        frame = encodeFrame(FRAME_CAUSE, "a C++ exception that is no std::exception");
    }
    writeAll(fd, frame.data(), frame.size());
    // No exit handlers or static destructors: they belong to the parent.
    _exit(0);
}

// ---- In the parent ---------------------------------------------------------

struct Running {
    std::size_t index;
    pid_t pid;
    int fd;     // the result pipe's read end; -1 once it is closed
    int exitFd; // readable once the child has exited; -1 where the kernel has none
    int output; // the read end of the child's standard output and error; -1 once closed
    std::string bytes;
    Clock::time_point started;
    Clock::time_point deadline;
};

// A descriptor that becomes readable when the process exits, or -1.
int exitDescriptor(pid_t pid) {
#if defined(SYS_pidfd_open)
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

// The signals' short names (sigabbrev_np is newer than the oldest glibc the
// release runs on).
const char* signalAbbreviation(int signal) {
    struct Named {
        int number;
        const char* name;
    };
    static constexpr Named NAMES[] = {
        {SIGHUP, "HUP"},   {SIGINT, "INT"},       {SIGQUIT, "QUIT"}, {SIGILL, "ILL"},
        {SIGTRAP, "TRAP"}, {SIGABRT, "ABRT"},     {SIGBUS, "BUS"},   {SIGFPE, "FPE"},
        {SIGKILL, "KILL"}, {SIGUSR1, "USR1"},     {SIGSEGV, "SEGV"}, {SIGUSR2, "USR2"},
        {SIGPIPE, "PIPE"}, {SIGALRM, "ALRM"},     {SIGTERM, "TERM"}, {SIGSTKFLT, "STKFLT"},
        {SIGCHLD, "CHLD"}, {SIGCONT, "CONT"},     {SIGSTOP, "STOP"}, {SIGTSTP, "TSTP"},
        {SIGTTIN, "TTIN"}, {SIGTTOU, "TTOU"},     {SIGURG, "URG"},   {SIGXCPU, "XCPU"},
        {SIGXFSZ, "XFSZ"}, {SIGVTALRM, "VTALRM"}, {SIGPROF, "PROF"}, {SIGWINCH, "WINCH"},
        {SIGIO, "IO"},     {SIGPWR, "PWR"},       {SIGSYS, "SYS"},
    };
    for (const Named& named : NAMES) {
        if (named.number == signal) {
            return named.name;
        }
    }
    return nullptr;
}

std::string signalName(int signal) {
    const char* abbreviation = signalAbbreviation(signal);
    const char* description = strsignal(signal);
    std::string name = abbreviation != nullptr ? std::string("SIG") + abbreviation
                                               : "signal " + std::to_string(signal);
    if (description != nullptr) {
        name += std::string(" (") + description + ")";
    }
    return name;
}

ChildEnd ended(const Running& child, int status, Clock::time_point now) {
    ChildEnd end;
    end.seconds = std::chrono::duration<double>(now - child.started).count();
    const DecodedFrames frames = decodeFrames(child.bytes);
    if (!frames.results.empty()) {
        end.handedBack = true;
        end.result = frames.results.front();
        return end;
    }
    if (WIFSIGNALED(status)) {
        end.cause = signalName(WTERMSIG(status));
        if (!frames.cause.empty()) {
            end.cause += ": " + frames.cause;
        }
    } else if (!frames.cause.empty()) {
        end.cause = frames.cause;
    } else {
        end.cause = "exit(" + std::to_string(WEXITSTATUS(status)) + ") before a result";
    }
    return end;
}

bool start(const ChildJob& job, std::size_t index, double timeoutSeconds,
           std::vector<Running>& running, ChildEnd& failure) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        failure.cause = std::string("cannot make a pipe: ") + std::strerror(errno);
        return false;
    }
    int outputFds[2];
    if (pipe2(outputFds, O_CLOEXEC) != 0) {
        failure.cause = std::string("cannot make a pipe: ") + std::strerror(errno);
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        failure.cause = std::string("cannot start a child process: ") + std::strerror(errno);
        for (const int end : {fds[0], fds[1], outputFds[0], outputFds[1]}) {
            close(end);
        }
        return false;
    }
    if (pid == 0) {
        close(fds[0]);
        close(outputFds[0]);
        runChild(job, fds[1], outputFds[1], parent);
    }
    // Set here too, so that the group exists before anything is killed by it.
    setpgid(pid, pid);
    close(fds[1]);
    close(outputFds[1]);
    fcntl(outputFds[0], F_SETFL, fcntl(outputFds[0], F_GETFL) | O_NONBLOCK);
    // Read without waiting: a helper the module started may hold the pipe open
    // after the child has exited.
    fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);
    const Clock::time_point now = Clock::now();
    running.push_back({index,
                       pid,
                       fds[0],
                       exitDescriptor(pid),
                       outputFds[0],
                       {},
                       now,
                       deadlineAfter(now, timeoutSeconds)});
    return true;
}

// Copies what the child wrote to its standard streams so far to ours.
void copyOutput(Running& child) {
    char buffer[1 << 14];
    for (int reads = 0; reads < 16 && child.output >= 0; ++reads) {
        const ssize_t n = read(child.output, buffer, sizeof buffer);
        if (n > 0) {
            const ssize_t written = write(STDERR_FILENO, buffer, static_cast<std::size_t>(n));
            (void)written; // a standard error that takes nothing loses the module's words only
            continue;
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            return;
        }
        close(child.output);
        child.output = -1;
    }
}

// Reads what the child has written so far; false once there is nothing more
// to read now.
bool readFrom(Running& child) {
    char buffer[1 << 16];
    const ssize_t n = read(child.fd, buffer, sizeof buffer);
    if (n > 0) {
        child.bytes.append(buffer, static_cast<std::size_t>(n));
        return true;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
        return errno == EINTR;
    }
    close(child.fd);
    child.fd = -1;
    return false;
}

// Ends a child's job: its whole group is killed, helpers the module started
// included, while the child is not yet reaped (its number, and with it the
// group's, cannot be taken by another process until then); then it is reaped
// and its descriptors are closed. Returns its wait status.
int release(Running& child) {
    kill(-child.pid, SIGKILL);
    int status = 0;
    while (waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (child.fd >= 0) {
        close(child.fd);
    }
    if (child.exitFd >= 0) {
        close(child.exitFd);
    }
    if (child.output >= 0) {
        close(child.output);
    }
    return status;
}

// Whether the child has exited; it is left to be reaped.
bool hasExited(const Running& child) {
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(child.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == child.pid;
}

void killAll(std::vector<Running>& running) {
    for (Running& child : running) {
        kill(child.pid, SIGKILL); // in case its group was never made
        release(child);
    }
    running.clear();
}

} // namespace

void runInChildren(const std::vector<ChildJob>& jobs, const ChildSettings& settings,
                   const std::function<void(std::size_t, ChildEnd)>& finished) {
    const unsigned parallel = std::max(settings.parallel, 1u);
    const double timeoutSeconds = settings.timeoutSeconds;
    const auto stopped = [&] { return settings.stopRequested && settings.stopRequested(); };
    std::vector<Running> running;
    std::size_t next = 0;
    while (next < jobs.size() || !running.empty()) {
        if (stopped()) {
            killAll(running);
            return;
        }
        while (running.size() < parallel && next < jobs.size()) {
            ChildEnd failure;
            if (!start(jobs[next], next, timeoutSeconds, running, failure)) {
                finished(next, failure);
            }
            ++next;
        }
        if (running.empty()) {
            continue;
        }
        Clock::time_point wake = Clock::time_point::max();
        std::vector<pollfd> watched;
        bool exitUnwatched = false;
        for (const Running& child : running) {
            wake = std::min(wake, child.deadline);
            if (child.fd >= 0) {
                watched.push_back({child.fd, POLLIN, 0});
            }
            if (child.output >= 0) {
                watched.push_back({child.output, POLLIN, 0});
            }
            if (child.exitFd >= 0) {
                watched.push_back({child.exitFd, POLLIN, 0});
            } else {
                exitUnwatched = true;
            }
        }
        auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(wake - Clock::now());
        if (exitUnwatched) {
            // No descriptor tells of its exit; it is looked for now and then.
            wait = std::min(wait, std::chrono::milliseconds(5));
        }
        if (settings.stopRequested) {
            wait = std::min(wait, std::chrono::milliseconds(100));
        }
        const int timeout = static_cast<int>(std::max<std::int64_t>(0, wait.count() + 1));
        if (poll(watched.data(), watched.size(), timeout) > 0) {
            for (const pollfd& p : watched) {
                for (Running& child : running) {
                    if (p.revents != 0 && child.fd == p.fd) {
                        readFrom(child);
                    }
                    if (p.revents != 0 && child.output == p.fd) {
                        copyOutput(child);
                    }
                }
            }
        }
        const Clock::time_point now = Clock::now();
        for (auto it = running.begin(); it != running.end();) {
            const bool exited = hasExited(*it);
            if (!exited && now >= it->deadline) {
                kill(it->pid, SIGKILL);
                release(*it);
                ChildEnd end;
                end.seconds = std::chrono::duration<double>(now - it->started).count();
                end.cause = "timed out after " + secondsText(timeoutSeconds);
                const std::size_t index = it->index;
                it = running.erase(it);
                finished(index, end);
                continue;
            }
            if (exited) {
                // Whatever it wrote before it exited is in the pipe now, at most
                // the pipe's capacity; a helper writing on is not waited for.
                for (int reads = 0; reads < 16 && it->fd >= 0 && readFrom(*it); ++reads) {
                }
                copyOutput(*it);
                const int status = release(*it);
                ChildEnd end = ended(*it, status, now);
                const std::size_t index = it->index;
                it = running.erase(it);
                finished(index, end);
                continue;
            }
            ++it;
        }
    }
}

bool handBackResult(const std::string&, const std::string&) {
    return false; // a forked child hands back through its pipe
}

bool handBackCause(const std::string&, const std::string&) {
    return false;
}

void endOnUnhandledFault(const std::string&) {} // a forked child watches for itself
