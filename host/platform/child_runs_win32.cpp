// Children on Windows: this program starts itself for a few jobs at a time,
// with their names and a file to hand the results back in, and the parent
// waits for all its children at once.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <fstream>
#include <sstream>

#include "child_frames.h"
#include "platform/child_runs.h"
#include "platform/file_names.h"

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

// Names are kept as UTF-8 and handed to the wide-character calls (see
// file_names.h), so that a folder outside the ANSI code page works.
std::string thisProgram() {
    std::wstring path(MAX_PATH, L'\0');
    DWORD length = 0;
    while ((length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()))) ==
               path.size() &&
           path.size() < 32768) {
        path.resize(path.size() * 2);
    }
    path.resize(length);
    return utf8Text(path);
}

std::string freshFile() {
    wchar_t folder[MAX_PATH + 1];
    wchar_t file[MAX_PATH + 1];
    if (GetTempPathW(MAX_PATH + 1, folder) == 0 || GetTempFileNameW(folder, L"bhc", 0, file) == 0) {
        return {};
    }
    return utf8Text(file);
}

std::string readWhole(const std::string& path) {
    std::ifstream in(filePath(path), std::ios::binary);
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

bool appendFrame(const std::string& file, char kind, const std::string& bytes) {
    std::ofstream out(filePath(file), std::ios::binary | std::ios::app);
    out << encodeFrame(kind, bytes);
    out.flush();
    return static_cast<bool>(out);
}

// A child and the jobs it runs in turn; `done` of them have handed back.
struct Running {
    std::vector<std::size_t> batch;
    std::size_t done = 0;
    HANDLE process = nullptr;
    HANDLE group = nullptr; // the job object it and whatever it starts run in, or null
    std::string file;
    Clock::time_point started; // of the job in progress
    Clock::time_point deadline;
};

// A job object whose processes all end when it is closed (by this process,
// or by its end), or null where none can be made.
HANDLE makeGroup() {
    HANDLE group = CreateJobObjectW(nullptr, nullptr);
    if (group == nullptr) {
        return nullptr;
    }
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(group, JobObjectExtendedLimitInformation, &limits,
                                 sizeof limits)) {
        CloseHandle(group);
        return nullptr;
    }
    return group;
}

// Ends a child: everything in its job object, helpers the module started
// included, then the child itself.
void release(Running& child, bool kill) {
    if (child.group != nullptr) {
        TerminateJobObject(child.group, 1);
        CloseHandle(child.group);
        child.group = nullptr;
    }
    if (kill) {
        TerminateProcess(child.process, 1);
    }
    WaitForSingleObject(child.process, INFINITE);
}

bool start(const std::vector<ChildJob>& jobs, std::vector<std::size_t> batch,
           const ChildSettings& settings, std::vector<Running>& running, std::string& failure) {
    const std::string file = freshFile();
    if (file.empty()) {
        failure = "cannot make a file for the child's results";
        return false;
    }
    const std::string program = thisProgram();
    std::string commandLine = quoteArgument(program);
    for (const std::string& argument : settings.selfArguments) {
        commandLine.append(" ").append(quoteArgument(argument));
    }
    for (const std::size_t job : batch) {
        commandLine.append(" ").append(quoteArgument(jobs[job].name));
    }
    commandLine.append(" --hand-back ").append(quoteArgument(file));
    std::fflush(stdout);
    std::fflush(stderr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_ERROR_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    // No crash dialog in the child: a fault ends it with its exception code.
    const UINT previousMode =
        SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    const std::wstring wideProgram = wideText(program);
    std::wstring wideCommandLine = wideText(commandLine);
    // Started held, so that it is in its job object before it can start anything.
    HANDLE group = makeGroup();
    const BOOL started = CreateProcessW(wideProgram.c_str(), wideCommandLine.data(), nullptr,
                                        nullptr, TRUE, group != nullptr ? CREATE_SUSPENDED : 0,
                                        nullptr, nullptr, &startup, &process);
    SetErrorMode(previousMode);
    if (!started) {
        if (group != nullptr) {
            CloseHandle(group);
        }
        DeleteFileW(wideText(file).c_str());
        failure = "cannot start a child process";
        return false;
    }
    if (group != nullptr) {
        if (!AssignProcessToJobObject(group, process.hProcess)) {
            CloseHandle(group); // it runs without one
            group = nullptr;
        }
        ResumeThread(process.hThread);
    }
    CloseHandle(process.hThread);
    const Clock::time_point now = Clock::now();
    Running child;
    child.batch = std::move(batch);
    child.process = process.hProcess;
    child.group = group;
    child.file = file;
    child.started = now;
    child.deadline = deadlineAfter(now, settings.timeoutSeconds);
    running.push_back(std::move(child));
    return true;
}

// Hands on the results the child has written since the last look.
void collect(Running& child, const DecodedFrames& frames, double timeoutSeconds,
             const std::function<void(std::size_t, ChildEnd)>& finished) {
    while (child.done < frames.results.size() && child.done < child.batch.size()) {
        const Clock::time_point now = Clock::now();
        ChildEnd end;
        end.handedBack = true;
        end.result = frames.results[child.done];
        end.seconds = std::chrono::duration<double>(now - child.started).count();
        finished(child.batch[child.done], end);
        ++child.done;
        child.started = now;
        child.deadline = deadlineAfter(now, timeoutSeconds);
    }
}

} // namespace

void runInChildren(const std::vector<ChildJob>& jobs, const ChildSettings& settings,
                   const std::function<void(std::size_t, ChildEnd)>& finished) {
    // WaitForMultipleObjects waits for at most 64 handles.
    const unsigned parallel =
        std::clamp(settings.parallel, 1u, static_cast<unsigned>(MAXIMUM_WAIT_OBJECTS));
    constexpr std::size_t MOST_PER_CHILD = 16;
    std::deque<std::size_t> pending;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        pending.push_back(i);
    }
    std::vector<Running> running;
    while (!pending.empty() || !running.empty()) {
        if (settings.stopRequested && settings.stopRequested()) {
            for (Running& child : running) {
                release(child, true);
                CloseHandle(child.process);
                DeleteFileW(wideText(child.file).c_str());
            }
            return;
        }
        while (running.size() < parallel && !pending.empty()) {
            const std::size_t share =
                std::min((pending.size() + parallel - 1) / parallel, MOST_PER_CHILD);
            std::vector<std::size_t> batch;
            while (batch.size() < share && !pending.empty()) {
                batch.push_back(pending.front());
                pending.pop_front();
            }
            std::string failure;
            if (!start(jobs, batch, settings, running, failure)) {
                for (const std::size_t job : batch) {
                    ChildEnd end;
                    end.cause = failure;
                    finished(job, end);
                }
            }
        }
        if (running.empty()) {
            continue;
        }
        std::vector<HANDLE> handles;
        Clock::time_point wake = Clock::now() + std::chrono::milliseconds(100);
        for (const Running& child : running) {
            handles.push_back(child.process);
            wake = std::min(wake, child.deadline);
        }
        const auto wait =
            std::chrono::duration_cast<std::chrono::milliseconds>(wake - Clock::now());
        const DWORD timeout = static_cast<DWORD>(std::max<std::int64_t>(0, wait.count() + 1));
        WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE, timeout);
        for (auto it = running.begin(); it != running.end();) {
            // Whether it has exited is asked before its file is read, so that
            // nothing it wrote before it ended is missed.
            const bool exited = WaitForSingleObject(it->process, 0) == WAIT_OBJECT_0;
            const DecodedFrames frames = decodeFrames(readWhole(it->file));
            collect(*it, frames, settings.timeoutSeconds, finished);
            const bool timedOut = !exited && Clock::now() >= it->deadline;
            if (!exited && !timedOut) {
                ++it;
                continue;
            }
            release(*it, timedOut);
            DWORD status = 0;
            GetExitCodeProcess(it->process, &status);
            CloseHandle(it->process);
            DeleteFileW(wideText(it->file).c_str());
            if (it->done < it->batch.size()) {
                ChildEnd end;
                end.seconds = std::chrono::duration<double>(Clock::now() - it->started).count();
                if (timedOut) {
                    end.cause = "timed out after " + secondsText(settings.timeoutSeconds);
                } else if (!frames.cause.empty()) {
                    end.cause = frames.cause;
                } else {
                    end.cause = exitCause(status);
                }
                finished(it->batch[it->done], end);
                // The jobs after the one that failed go to a new child, first.
                for (std::size_t k = it->batch.size(); k > it->done + 1; --k) {
                    pending.push_front(it->batch[k - 1]);
                }
            }
            it = running.erase(it);
        }
    }
}

bool handBackResult(const std::string& file, const std::string& result) {
    return appendFrame(file, FRAME_RESULT, result);
}

bool handBackCause(const std::string& file, const std::string& cause) {
    return appendFrame(file, FRAME_CAUSE, cause);
}

namespace {

HANDLE faultFile = INVALID_HANDLE_VALUE;
std::string overflowFrame; // made beforehand: the overflowed stack has no space

LONG WINAPI onUnhandledFault(EXCEPTION_POINTERS* fault) {
    const DWORD code = fault->ExceptionRecord->ExceptionCode;
    if (code == EXCEPTION_STACK_OVERFLOW && faultFile != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        WriteFile(faultFile, overflowFrame.data(), static_cast<DWORD>(overflowFrame.size()),
                  &written, nullptr);
    }
    TerminateProcess(GetCurrentProcess(), code);
    return EXCEPTION_EXECUTE_HANDLER;
}

} // namespace

void endOnUnhandledFault(const std::string& file) {
    overflowFrame = encodeFrame(FRAME_CAUSE, "a stack overflow (0xC00000FD)");
    faultFile =
        CreateFileW(wideText(file).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(onUnhandledFault);
}
