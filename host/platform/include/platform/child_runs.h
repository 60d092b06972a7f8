// Running pieces of work in child processes with a time limit, so that work
// which crashes, hangs or ends the process costs only itself: fork on POSIX; on
// Windows this program starts itself. A child hands back one result; anything
// else (a signal, an exit before the result, the time limit) is described.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

struct ChildJob {
    // POSIX: runs in a forked copy of this process; what it returns is handed back.
    std::function<std::string()> work;
    // Windows: this program is started with these arguments followed by
    // `--hand-back FILE`, and hands its result back with handBackResult(FILE, ...).
    std::vector<std::string> arguments;
};

struct ChildEnd {
    bool handedBack = false; // the child handed back its whole result
    std::string result;
    std::string cause; // why there is no result: "SIGSEGV (Segmentation fault)", ...
    double seconds = 0.0;
};

// Runs every job in a child process of its own, at most `parallel` at once, each
// stopped after `timeoutSeconds`. `finished(i, end)` is called in this process
// as job i ends, in the order the jobs end. Standard output and standard error
// are flushed before each child starts; a child's standard output goes to
// standard error, so that it cannot mix with this process's own output.
void runInChildren(const std::vector<ChildJob>& jobs, unsigned parallel, double timeoutSeconds,
                   const std::function<void(std::size_t, ChildEnd)>& finished);

// The Windows child's side: writes `result` to the file its parent named.
// Returns false when it cannot.
bool handBackResult(const std::string& file, const std::string& result);

// The same for a cause the child found itself (an exception that reached it).
bool handBackCause(const std::string& file, const std::string& cause);
