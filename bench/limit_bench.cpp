// The hand-written limit and the memory floor on their own, per step.
#include <benchmark/benchmark.h>

#include <vector>

#include "allocation_counter.h"
#include "limit_runs.h"
#include "memory_floor.h"

namespace {

constexpr std::size_t STEPS = 1'000'000;

template <limit::RunFunction Run> void BM_Limit(benchmark::State& state) {
    // One entry more than the steps: limit::run stores the output before each step and once more
    // after the last.
    std::vector<double> y(STEPS + 1);
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        // Read inside the loop, so that only allocations of the run itself count.
        const std::uint64_t before = allocationCount();
        Run(1.0, 0.001, STEPS, y.data());
        allocations += allocationCount() - before;
        // Makes the compiler treat the buffer as used, so the stores into it cannot be dropped.
        benchmark::DoNotOptimize(y.data());
        benchmark::ClobberMemory();
    }
    // The inverted rate is time per step: an iteration of 2 ms over 10^6 steps shows as 2 ns.
    state.counters["s/step"] = benchmark::Counter(static_cast<double>(STEPS),
                                                  benchmark::Counter::kIsIterationInvariantRate |
                                                      benchmark::Counter::kInvert);
    // Divided by the steps here and by the iterations in the library; one allocation per run would
    // show as 1e-6.
    state.counters["allocs/step"] =
        benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(STEPS),
                           benchmark::Counter::kAvgIterations);
}

BENCHMARK(BM_Limit<limit::limitEuler>)->Name("Limit/Euler")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Limit<limit::limitRk4>)->Name("Limit/RK4")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Limit<limit::floorEuler>)->Name("MemoryFloor/Euler")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Limit<limit::floorRk4>)->Name("MemoryFloor/RK4")->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
