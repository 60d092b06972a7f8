/*
 * Names temporary files beside their target and clears away those whose process has ended. The
 * name carries the process number and a random word; the sweep parses both back, passes over
 * living processes, and removes a file only if nothing holds it. The hold is a lock taken through
 * holdTemporary, or on Windows the open file itself.
 */
#include "io/temporary_names.h"
#include "platform/file_names.h"

#include <fmt/format.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <random>
#include <system_error>

#ifdef _WIN32
#include <process.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

unsigned long thisProcess() {
#ifdef _WIN32
    return static_cast<unsigned long>(_getpid());
#else
    return static_cast<unsigned long>(getpid());
#endif
}

// The process number in `name` when it is `base`~PID-XXXXXXXX.tmp.
bool temporaryOf(const std::string& name, const std::string& base, unsigned long& process) {
    const std::string lead = base + "~";
    constexpr std::string_view TAIL = ".tmp";
    // The least middle part is one digit, a dash and eight hex digits; this also keeps the lengths
    // below from wrapping. For base "a.svg", "a.svg~12-0000beef.tmp" yields process 12.
    if (name.size() < lead.size() + 1 + 1 + 8 + TAIL.size() ||
        name.compare(0, lead.size(), lead) != 0 ||
        name.compare(name.size() - TAIL.size(), TAIL.size(), TAIL) != 0) {
        return false;
    }
    const std::string_view middle(name.data() + lead.size(),
                                  name.size() - lead.size() - TAIL.size());
    const std::size_t dash = middle.find('-');
    if (dash == std::string_view::npos || middle.size() - dash - 1 != 8) {
        return false;
    }
    const auto [end, error] = std::from_chars(middle.data(), middle.data() + dash, process);
    // The number must reach right up to the dash, so "12x-" is refused. `process` may be set even
    // when the result is false.
    if (error != std::errc() || end != middle.data() + dash || dash == 0) {
        return false;
    }
    std::uint32_t word = 0;
    const char* hexEnd = middle.data() + middle.size();
    const auto [wordEnd, wordError] = std::from_chars(middle.data() + dash + 1, hexEnd, word, 16);
    return wordError == std::errc() && wordEnd == hexEnd;
}

bool processIsAlive(unsigned long process) {
#ifdef _WIN32
    const HANDLE handle =
        OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(process));
    if (handle == nullptr) {
        return GetLastError() == ERROR_ACCESS_DENIED; // there, but not ours to ask
    }
    DWORD code = 0;
    // An ended process can still be opened while a handle to it remains, so its exit code decides.
    const bool alive = GetExitCodeProcess(handle, &code) && code == STILL_ACTIVE;
    CloseHandle(handle);
    return alive;
#else
    // kill would take 0 as the caller's own process group, and a larger number could turn into a
    // negative pid.
    if (process == 0 || process > static_cast<unsigned long>(INT32_MAX)) {
        return true; // no process of this machine: not ours to judge
    }
    // Signal 0 tests for the process without disturbing it; EPERM means it exists under another
    // user.
    return kill(static_cast<pid_t>(process), 0) == 0 || errno == EPERM;
#endif
}

// Removes `path` unless a process still holds it or another user owns it.
void removeUnheld(const fs::path& path) {
#ifdef _WIN32
    // A file another process has open cannot be deleted: that is the hold.
    std::error_code ignored;
    fs::remove(path, ignored);
#else
    // O_NOFOLLOW refuses a link under this name, and O_NONBLOCK keeps a pipe from stalling the
    // sweep.
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    struct stat status {};
    // A writer's lock makes this one fail at once instead of waiting, and the file stays.
    if (fstat(fd, &status) == 0 && status.st_uid == geteuid() &&
        flock(fd, LOCK_EX | LOCK_NB) == 0) {
        unlink(path.c_str());
    }
    close(fd);
#endif
}

} // namespace

std::string temporaryNameFor(const std::string& target) {
    static std::random_device random;
    // The padding to eight digits matches what temporaryOf demands. The name may be taken already;
    // ReplacingFile::open then tries another.
    return fmt::format("{}~{}-{:08x}.tmp", target, thisProcess(), random());
}

void removeStaleTemporaries(const std::string& target) {
    const fs::path path = filePath(target);
    const std::string base = utf8Name(path.filename());
    // A bare file name has no parent, and an empty path cannot be listed.
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    if (error) {
        return; // the target's open says what is wrong with the folder
    }
    for (const fs::directory_entry& entry : entries) {
        unsigned long process = 0;
        // Files of this very process are kept, as it may be writing another one for the same
        // target.
        if (!temporaryOf(utf8Name(entry.path().filename()), base, process) ||
            process == thisProcess() || processIsAlive(process)) {
            continue;
        }
        // is_regular_file looks through a link, so links are ruled out separately.
        if (entry.is_regular_file(error) && !entry.is_symlink(error)) {
            removeUnheld(entry.path());
        }
    }
}

void holdTemporary(int fd) {
#ifndef _WIN32
    // The lock belongs to the open file and goes when its last descriptor closes, even after a
    // crash, so no leftover stays locked by a dead process.
    flock(fd, LOCK_EX | LOCK_NB);
#else
    (void)fd; // an open file is held on Windows
#endif
}
