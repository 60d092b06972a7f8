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
    // Windows: the job's name, which the started program is given (below).
    std::string name;
};

struct ChildSettings {
    unsigned parallel = 1;        // children at once
    double timeoutSeconds = 10.0; // per job
    // Windows: this program is started with these arguments, the names of a
    // few jobs to run one after the other, `--hand-back` and a file, and
    // hands back each job's result there with handBackResult as it ends. A
    // child that dies fails the job it was in; the jobs after it go to a new
    // child. Starting a process costs more than a check there.
    std::vector<std::string> selfArguments;
    // Asked now and then (at least every 100 ms, and as a signal arrives):
    // when it answers true, every child is killed and runInChildren returns
    // without finishing the jobs left.
    std::function<bool()> stopRequested;
};

struct ChildEnd {
    bool handedBack = false; // the child handed back its whole result
    std::string result;
    std::string cause; // why there is no result: "SIGSEGV (Segmentation fault)", ...
    double seconds = 0.0;
};

// Runs every job in a child process of its own (on Windows: a few jobs in
// turn per child), at most `parallel` children at once, each job stopped after
// `timeoutSeconds`. A job ends when its result has arrived and its child has
// exited, whatever else still holds the child's end of the result channel.
// Each child leads a process group of its own (on Windows: a job object), and
// that whole group is killed when its job ends, so that helpers a module
// started do not outlive their check; a child also dies with this process. `finished(i, end)` is
// called in this process as job i ends, in the order the jobs end. Standard output and standard
// error are flushed before each child starts; a child's standard output goes to standard error, so
// that it cannot mix with this process's own output.
void runInChildren(const std::vector<ChildJob>& jobs, const ChildSettings& settings,
                   const std::function<void(std::size_t, ChildEnd)>& finished);

// The Windows child's side: adds one job's `result` to the file its parent
// named. Returns false when it cannot.
bool handBackResult(const std::string& file, const std::string& result);

// The same for a cause the child found itself (an exception that reached it).
bool handBackCause(const std::string& file, const std::string& cause);

// Called first in a Windows child: a fault the module does not handle ends the
// process at once with the fault's code, without a debugger, and a stack
// overflow is also written down as the cause, which its code alone would not
// always tell (Wine ends such a process with status 0).
void endOnUnhandledFault(const std::string& file);
