// Children by fork: each job runs in a copy of this process and writes its
// frames to a pipe. The parent waits for all its children in one poll loop.
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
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
    // The handler needs a stack of its own: the overflowed one has no room left.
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

[[noreturn]] void runChild(const ChildJob& job, int fd) {
    handBackFd = fd;
    dup2(STDERR_FILENO, STDOUT_FILENO);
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
    int fd; // -1 once the child closed its end
    std::string bytes;
    Clock::time_point started;
    Clock::time_point deadline;
};

std::string signalName(int signal) {
    const char* abbreviation = sigabbrev_np(signal);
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
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid < 0) {
        failure.cause = std::string("cannot start a child process: ") + std::strerror(errno);
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    if (pid == 0) {
        close(fds[0]);
        runChild(job, fds[1]);
    }
    close(fds[1]);
    const Clock::time_point now = Clock::now();
    running.push_back({index,
                       pid,
                       fds[0],
                       {},
                       now,
                       now + std::chrono::duration_cast<Clock::duration>(
                                 std::chrono::duration<double>(timeoutSeconds))});
    return true;
}

void readFrom(Running& child) {
    char buffer[1 << 16];
    const ssize_t n = read(child.fd, buffer, sizeof buffer);
    if (n > 0) {
        child.bytes.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
        close(child.fd);
        child.fd = -1;
    }
}

} // namespace

void runInChildren(const std::vector<ChildJob>& jobs, const ChildSettings& settings,
                   const std::function<void(std::size_t, ChildEnd)>& finished) {
    const unsigned parallel = std::max(settings.parallel, 1u);
    const double timeoutSeconds = settings.timeoutSeconds;
    std::vector<Running> running;
    std::size_t next = 0;
    while (next < jobs.size() || !running.empty()) {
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
        bool closedButAlive = false;
        for (const Running& child : running) {
            wake = std::min(wake, child.deadline);
            if (child.fd >= 0) {
                watched.push_back({child.fd, POLLIN, 0});
            } else {
                closedButAlive = true;
            }
        }
        auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(wake - Clock::now());
        if (closedButAlive) {
            // Its end of the pipe is closed; its exit is looked for now and then.
            wait = std::min(wait, std::chrono::milliseconds(5));
        }
        const int timeout = static_cast<int>(std::max<std::int64_t>(0, wait.count() + 1));
        if (poll(watched.data(), watched.size(), timeout) > 0) {
            for (const pollfd& p : watched) {
                if (p.revents != 0) {
                    for (Running& child : running) {
                        if (child.fd == p.fd) {
                            readFrom(child);
                        }
                    }
                }
            }
        }
        const Clock::time_point now = Clock::now();
        for (auto it = running.begin(); it != running.end();) {
            int status = 0;
            pid_t reaped = 0;
            if (it->fd < 0) {
                reaped = waitpid(it->pid, &status, WNOHANG);
            }
            if (reaped == 0 && now >= it->deadline) {
                kill(it->pid, SIGKILL);
                waitpid(it->pid, &status, 0);
                if (it->fd >= 0) {
                    close(it->fd);
                }
                ChildEnd end;
                end.seconds = std::chrono::duration<double>(now - it->started).count();
                end.cause = "timed out after " + secondsText(timeoutSeconds);
                const std::size_t index = it->index;
                it = running.erase(it);
                finished(index, end);
                continue;
            }
            if (reaped == it->pid) {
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
