// Peak memory of `blockhost run --stepinfo` over the run's length: the step
// characteristics are taken in one pass, so the peak resident set must not
// grow from 10^5 to 10^7 steps (it grew by about 39 bytes a step when every
// step's sample was kept). Each iteration runs blockhost as a user does under
// GNU time, which reports its child's peak; the counter peak_MiB is the
// figure. (A child of this process would count this process's own pages,
// which the exec replaces, in its peak: 74 MiB once the other benchmarks have
// run.)
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

// The peak resident set of `args` in KiB, as GNU time reports it, or -1 when
// it did not run to status 0.
long peakKib(const std::vector<std::string>& args) {
    char report[] = "/tmp/zavik-peak-XXXXXX";
    const int fd = mkstemp(report);
    if (fd < 0) {
        return -1;
    }
    close(fd);
    std::vector<std::string> timed = {"/usr/bin/time", "-f", "%M", "-o", report};
    timed.insert(timed.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : timed) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    long peak = -1;
    if (failed == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
        WEXITSTATUS(status) == 0) {
        std::ifstream in(report);
        if (!(in >> peak)) {
            peak = -1;
        }
    }
    unlink(report);
    return peak;
}

void BM_StepInfoPeakMemory(benchmark::State& state) {
    const auto steps = state.range(0);
    const std::string stop = std::to_string(steps / 1000); // the block's step is 1 ms
    long peak = 0;
    for (auto _ : state) {
        peak = peakKib({BLOCKHOST_PATH, "run", ZAVIK_MODULE_PATH, "--input", "step", "--stop", stop,
                        "--stepinfo", "--quiet"});
        if (peak < 0) {
            state.SkipWithError("blockhost run --stepinfo under /usr/bin/time failed");
            return;
        }
    }
    state.counters["peak_MiB"] = static_cast<double>(peak) / 1024.0;
    state.counters["steps"] = static_cast<double>(steps);
}

} // namespace

BENCHMARK(BM_StepInfoPeakMemory)
    ->Name("StepInfo/peak_memory")
    ->Arg(100000)
    ->Arg(10000000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
