// Children on Windows: this program starts itself for each job, with the job's
// arguments and a file to hand its result back in, and the parent waits for
// all its children at once.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "child_frames.h"
#include "platform/child_runs.h"

namespace {

using Clock = std::chrono::steady_clock;

// Quotes one argument as the C runtime splits a command line.
std::string quoteArgument(const std::string& argument) {
    if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) {
        return argument;
    }
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, '\\');
    return quoted + "\"";
}

std::string thisProgram() {
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    return std::string(path, length);
}

std::string freshFile() {
    char folder[MAX_PATH];
    char file[MAX_PATH];
    if (GetTempPathA(MAX_PATH, folder) == 0 || GetTempFileNameA(folder, "bhc", 0, file) == 0) {
        return {};
    }
    return file;
}

std::string readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// What an exit status that is an exception code says.
std::string exitCause(DWORD status) {
    switch (status) {
    case 0xC0000005:
        return "an access violation (0xC0000005)";
    case 0xC00000FD:
        return "a stack overflow (0xC00000FD)";
    case 0xC0000409:
        return "a stack buffer overrun or fast fail (0xC0000409)";
    case 0xC000001D:
        return "an illegal instruction (0xC000001D)";
    case 0xC0000094:
        return "an integer division by zero (0xC0000094)";
    case 3:
        return "exit(3) before a result (abort)";
    default:
        break;
    }
    if (status >= 0xC0000000) {
        char text[48];
        std::snprintf(text, sizeof text, "exception 0x%08lX", static_cast<unsigned long>(status));
        return text;
    }
    return "exit(" + std::to_string(status) + ") before a result";
}

struct Running {
    std::size_t index;
    HANDLE process;
    std::string file;
    Clock::time_point started;
    Clock::time_point deadline;
};

bool start(const ChildJob& job, std::size_t index, double timeoutSeconds,
           std::vector<Running>& running, ChildEnd& failure) {
    const std::string file = freshFile();
    if (file.empty()) {
        failure.cause = "cannot make a file for the child's result";
        return false;
    }
    const std::string program = thisProgram();
    std::string commandLine = quoteArgument(program);
    for (const std::string& argument : job.arguments) {
        commandLine.append(" ").append(quoteArgument(argument));
    }
    commandLine.append(" --hand-back ").append(quoteArgument(file));
    std::fflush(stdout);
    std::fflush(stderr);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_ERROR_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    // No crash dialog in the child: a fault ends it with its exception code.
    const UINT previousMode =
        SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    const BOOL started = CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                        0, nullptr, nullptr, &startup, &process);
    SetErrorMode(previousMode);
    if (!started) {
        DeleteFileA(file.c_str());
        failure.cause = "cannot start a child process";
        return false;
    }
    CloseHandle(process.hThread);
    const Clock::time_point now = Clock::now();
    running.push_back({index, process.hProcess, file, now,
                       now + std::chrono::duration_cast<Clock::duration>(
                                 std::chrono::duration<double>(timeoutSeconds))});
    return true;
}

ChildEnd ended(const Running& child, bool timedOut, double timeoutSeconds) {
    ChildEnd end;
    end.seconds = std::chrono::duration<double>(Clock::now() - child.started).count();
    DWORD status = 0;
    GetExitCodeProcess(child.process, &status);
    const DecodedFrames frames = decodeFrames(readWhole(child.file));
    DeleteFileA(child.file.c_str());
    if (timedOut) {
        end.cause = "timed out after " + secondsText(timeoutSeconds);
    } else if (frames.result) {
        end.handedBack = true;
        end.result = *frames.result;
    } else if (!frames.cause.empty()) {
        end.cause = frames.cause;
    } else {
        end.cause = exitCause(status);
    }
    return end;
}

bool appendFrame(const std::string& file, char kind, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::app);
    out << encodeFrame(kind, bytes);
    out.flush();
    return static_cast<bool>(out);
}

} // namespace

void runInChildren(const std::vector<ChildJob>& jobs, unsigned parallel, double timeoutSeconds,
                   const std::function<void(std::size_t, ChildEnd)>& finished) {
    // WaitForMultipleObjects waits for at most 64 handles.
    parallel = std::clamp(parallel, 1u, static_cast<unsigned>(MAXIMUM_WAIT_OBJECTS));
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
        std::vector<HANDLE> handles;
        Clock::time_point wake = Clock::time_point::max();
        for (const Running& child : running) {
            handles.push_back(child.process);
            wake = std::min(wake, child.deadline);
        }
        const auto wait =
            std::chrono::duration_cast<std::chrono::milliseconds>(wake - Clock::now());
        const DWORD timeout = static_cast<DWORD>(std::max<std::int64_t>(0, wait.count() + 1));
        WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE, timeout);
        const Clock::time_point now = Clock::now();
        for (auto it = running.begin(); it != running.end();) {
            const bool exited = WaitForSingleObject(it->process, 0) == WAIT_OBJECT_0;
            const bool timedOut = !exited && now >= it->deadline;
            if (!exited && !timedOut) {
                ++it;
                continue;
            }
            if (timedOut) {
                TerminateProcess(it->process, 1);
                WaitForSingleObject(it->process, INFINITE);
            }
            ChildEnd end = ended(*it, timedOut, timeoutSeconds);
            CloseHandle(it->process);
            const std::size_t index = it->index;
            it = running.erase(it);
            finished(index, end);
        }
    }
}

bool handBackResult(const std::string& file, const std::string& result) {
    return appendFrame(file, FRAME_RESULT, result);
}

bool handBackCause(const std::string& file, const std::string& cause) {
    return appendFrame(file, FRAME_CAUSE, cause);
}
