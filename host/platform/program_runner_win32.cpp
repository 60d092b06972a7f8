#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string>

#include "platform/file_names.h"
#include "platform/program_runner.h"

std::optional<std::string> findProgram(std::string_view program) {
    const wchar_t* path = _wgetenv(L"PATH");
    if (path == nullptr) {
        return std::nullopt;
    }
    // Must stay alive through the loop, as `folders` and `folder` are views into it.
    const std::string utf8Path = utf8Text(path);
    std::string_view folders(utf8Path);
    while (!folders.empty()) {
        const std::size_t end = folders.find(';');
        const std::string_view folder = folders.substr(0, end);
        // Moves on before the folder is examined, so the `continue` below cannot loop on the same
        // entry; after the last one the view is empty and the loop ends.
        folders = end == std::string_view::npos ? std::string_view{} : folders.substr(end + 1);
        if (folder.empty()) {
            continue;
        }
        // Tries the name with ".exe" first, then as given, which serves a `program` that already
        // has its suffix.
        for (const char* suffix : {".exe", ""}) {
            std::string candidate = std::string(folder) + "\\" + std::string(program) + suffix;
            const DWORD attributes = GetFileAttributesW(wideText(candidate).c_str());
            if (attributes != INVALID_FILE_ATTRIBUTES &&
                (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
                return candidate;
            }
        }
    }
    return std::nullopt;
}

namespace {

// Reads a program's standard error until it closes, keeping its start.
struct ErrorDrain {
    // Lives on runWithInput's stack, so that function must wait for the thread before it returns.
    HANDLE pipe = nullptr;
    std::string* text = nullptr;
};

DWORD WINAPI drainErrors(LPVOID argument) {
    auto* drain = static_cast<ErrorDrain*>(argument);
    char chunk[4096];
    DWORD n = 0;
    while (ReadFile(drain->pipe, chunk, sizeof chunk, &n, nullptr) && n > 0) {
        const std::size_t left = KEPT_ERROR_TEXT - std::min(KEPT_ERROR_TEXT, drain->text->size());
        drain->text->append(chunk, std::min<std::size_t>(left, n));
    }
    return 0;
}

} // namespace

namespace {

std::atomic<HANDLE>& runningProgram() {
    static std::atomic<HANDLE> process{nullptr}; // the program runWithInput waits for
    return process;
}

} // namespace

void endRunningProgram() noexcept {
    if (HANDLE process = runningProgram().load(); process != nullptr) {
        TerminateProcess(process, 1);
    }
}

std::optional<std::string> runWithInput(const std::string& path, std::string_view input,
                                        std::string* errorText) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) {
        return "cannot create a pipe to " + path;
    }
    SetHandleInformation(writeEnd, HANDLE_FLAG_INHERIT, 0);
    HANDLE errorRead = nullptr;
    HANDLE errorWrite = nullptr;
    if (errorText != nullptr) {
        if (!CreatePipe(&errorRead, &errorWrite, &inherit, 0)) {
            CloseHandle(readEnd);
            CloseHandle(writeEnd);
            return "cannot create a pipe from " + path;
        }
        SetHandleInformation(errorRead, HANDLE_FLAG_INHERIT, 0);
    }

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = readEnd;
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = errorText != nullptr ? errorWrite : GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    // The program is started directly, not through a shell; only its own path
    // is on its command line.
    const std::wstring program = wideText(path);
    std::wstring commandLine = L"\"" + program + L"\"";
    const BOOL started = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                        0, nullptr, nullptr, &startup, &process);
    CloseHandle(readEnd);
    if (errorWrite != nullptr) {
        CloseHandle(errorWrite);
    }
    if (!started) {
        CloseHandle(writeEnd);
        if (errorRead != nullptr) {
            CloseHandle(errorRead);
        }
        return "cannot start " + path;
    }
    runningProgram().store(process.hProcess);
    // Its standard error is read while its input is written, so that neither
    // pipe fills while the other waits.
    ErrorDrain drain{errorRead, errorText};
    HANDLE drainThread =
        errorText != nullptr ? CreateThread(nullptr, 0, drainErrors, &drain, 0, nullptr) : nullptr;
    if (errorRead != nullptr && drainThread == nullptr) {
        CloseHandle(errorRead); // its writes then fail rather than wait
        errorRead = nullptr;
    }
    std::size_t written = 0;
    while (written < input.size()) {
        DWORD chunk = 0;
        const DWORD want =
            static_cast<DWORD>(std::min<std::size_t>(input.size() - written, 1 << 16));
        if (!WriteFile(writeEnd, input.data() + written, want, &chunk, nullptr)) {
            break;
        }
        written += chunk;
    }
    CloseHandle(writeEnd);
    WaitForSingleObject(process.hProcess, INFINITE);
    runningProgram().store(nullptr);
    if (drainThread != nullptr) {
        WaitForSingleObject(drainThread, INFINITE);
        CloseHandle(drainThread);
    }
    if (errorRead != nullptr) {
        CloseHandle(errorRead);
    }
    DWORD status = 1;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    if (status != 0) {
        return path + " exited with status " + std::to_string(status);
    }
    return std::nullopt;
}
