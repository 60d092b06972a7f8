#include <fmt/format.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/program_runner.h"

extern char** environ;

namespace {

std::atomic<pid_t> g_running{0}; // the program runWithInput waits for

} // namespace

void endRunningProgram() noexcept {
    const pid_t pid = g_running.load();
    if (pid > 0) {
        kill(pid, SIGKILL);
    }
}

std::optional<std::string> findProgram(std::string_view program) {
    const char* path = std::getenv("PATH");
    std::string_view dirs = path != nullptr ? path : "";
    while (true) {
        const std::size_t colon = dirs.find(':');
        std::string dir(dirs.substr(0, colon));
        // An empty entry, as in "/bin::/usr/bin", means the current directory. An unset PATH is
        // treated as one empty entry.
        std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + std::string(program);
        if (access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        if (colon == std::string_view::npos) {
            return std::nullopt;
        }
        dirs.remove_prefix(colon + 1);
    }
}

std::optional<std::string> runWithInput(const std::string& path, std::string_view input,
                                        std::string* errorText) {
    int fds[2];
    if (pipe(fds) != 0) {
        return fmt::format("cannot make a pipe: {}", std::strerror(errno));
    }
    int errorFds[2] = {-1, -1};
    if (errorText != nullptr && pipe(errorFds) != 0) {
        close(fds[0]);
        close(fds[1]);
        return fmt::format("cannot make a pipe: {}", std::strerror(errno));
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    if (errorText != nullptr) {
        posix_spawn_file_actions_adddup2(&actions, errorFds[1], STDERR_FILENO);
        posix_spawn_file_actions_addclose(&actions, errorFds[0]);
        posix_spawn_file_actions_addclose(&actions, errorFds[1]);
    }
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[0]);
    if (errorText != nullptr) {
        close(errorFds[1]);
    }
    if (spawned != 0) {
        close(fds[1]);
        if (errorText != nullptr) {
            close(errorFds[0]);
        }
        return fmt::format("cannot run {}: {}", path, std::strerror(spawned));
    }
    g_running.store(pid);
    // Its standard error is read while its input is written, so that neither
    // pipe fills while the other waits.
    std::thread drain;
    if (errorText != nullptr) {
        drain = std::thread([fd = errorFds[0], errorText] {
            char chunk[4096];
            ssize_t n = 0;
            while ((n = read(fd, chunk, sizeof chunk)) != 0) {
                if (n < 0) {
                    if (errno == EINTR) {
                        continue;
                    }
                    break;
                }
                const std::size_t left =
                    KEPT_ERROR_TEXT - std::min(KEPT_ERROR_TEXT, errorText->size());
                errorText->append(chunk, std::min(left, static_cast<std::size_t>(n)));
            }
            close(fd);
        });
    }
    // A program that exits early must not take the host down with SIGPIPE.
    void (*previous)(int) = std::signal(SIGPIPE, SIG_IGN);
    std::size_t written = 0;
    while (written < input.size()) {
        const ssize_t n = write(fds[1], input.data() + written, input.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        written += static_cast<std::size_t>(n);
    }
    close(fds[1]);
    std::signal(SIGPIPE, previous);
    int status = 0;
    int waitError = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            waitError = errno;
            break;
        }
    }
    g_running.store(0);
    if (drain.joinable()) {
        drain.join();
    }
    if (waitError != 0) {
        return fmt::format("cannot wait for {}: {}", path, std::strerror(waitError));
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && written == input.size()) {
        return std::nullopt;
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
        return fmt::format("{} exited with status {}", path, WEXITSTATUS(status));
    }
    if (WIFSIGNALED(status)) {
        return fmt::format("{} was killed by signal {}", path, WTERMSIG(status));
    }
    return fmt::format("{} stopped reading its input", path);
}
