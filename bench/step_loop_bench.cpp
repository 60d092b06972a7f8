// The whole step loop of blockhost run, per step, for Euler and Runge-Kutta over
// 10^6 steps with the samples kept in memory, beside the hand-written limit and
// the memory floor measured in the same iterations. Each iteration runs the
// host, then the limit, then the floor, so that all three see the same machine;
// the counters give the host's time per step and its ratios to both.
#include <benchmark/benchmark.h>

#include <bit>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "allocation_counter.h"
#include "io/input_signals.h"
#include "io/memory_recorder.h"
#include "limit_runs.h"
#include "memory_floor.h"
#include "sim/module.h"
#include "sim/simulation.h"

namespace {

constexpr std::int64_t STEPS = 1'000'000;
constexpr double STEP = 0.001;
constexpr double INPUT = 1.0; // the unit step from t = 0

using Clock = std::chrono::steady_clock;

double secondsOf(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Notes the allocation count at the first progress report of the loop (step 0)
// and at the last one (after the final step).
struct AllocationProbe final : ProgressSink {
    std::uint64_t atFirst = 0;
    std::uint64_t atLast = 0;
    void onProgress(std::int64_t step, std::int64_t steps) override {
        if (step == 0) {
            atFirst = allocationCount();
        }
        if (step == steps) {
            atLast = allocationCount();
        }
    }
};

struct Method {
    const char* solver;
    limit::RunFunction limit;
    limit::RunFunction floor;
};

const Method EULER{"euler", limit::limitEuler, limit::floorEuler};
const Method RK4{"rk4", limit::limitRk4, limit::floorRk4};

template <const Method& M, CallPath P> void BM_StepLoop(benchmark::State& state) {
    const Module module(ZAVIK_MODULE_PATH);
    const auto input = makeInputSignal("step:1,0");
    RunSettings settings;
    settings.solver = M.solver;
    settings.step = STEP;
    settings.stop = static_cast<double>(STEPS) * STEP;
    settings.calls = P;
    // One recorder for every iteration: its storage is allocated and first
    // touched before the measurement, as the limit's buffer is.
    MemoryRecorder samples;
    std::vector<double> limitY(STEPS + 1);
    std::vector<double> floorY(STEPS + 1);
    AllocationProbe probe;

    auto runHost = [&] {
        Simulation sim(module, "Zavik_sf");
        sim.setInput(input.get());
        sim.addObserver(&samples);
        sim.setProgress(&probe);
        return sim.run(settings);
    };
    if (const RunOutcome warm = runHost(); warm.status != RunStatus::Completed) {
        state.SkipWithError(warm.message.c_str());
        return;
    }
    M.limit(INPUT, STEP, STEPS, limitY.data());
    M.floor(INPUT, STEP, STEPS, floorY.data());

    double host = 0.0;
    double limitTime = 0.0;
    double floorTime = 0.0;
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const RunOutcome outcome = runHost();
        const auto t1 = Clock::now();
        M.limit(INPUT, STEP, STEPS, limitY.data());
        const auto t2 = Clock::now();
        M.floor(INPUT, STEP, STEPS, floorY.data());
        const auto t3 = Clock::now();
        benchmark::DoNotOptimize(limitY.data());
        benchmark::DoNotOptimize(floorY.data());
        benchmark::ClobberMemory();
        if (outcome.status != RunStatus::Completed) {
            state.SkipWithError(outcome.message.c_str());
            return;
        }
        state.SetIterationTime(secondsOf(t1 - t0));
        host += secondsOf(t1 - t0);
        limitTime += secondsOf(t2 - t1);
        floorTime += secondsOf(t3 - t2);
        allocations += probe.atLast - probe.atFirst;
    }

    // The host must compute what the limit computes, bit for bit.
    const std::size_t y = samples.column("y");
    for (std::size_t n = 0; n <= static_cast<std::size_t>(STEPS); ++n) {
        if (std::bit_cast<std::uint64_t>(samples.at(n, y)) !=
            std::bit_cast<std::uint64_t>(limitY[n])) {
            state.SkipWithError(
                ("y differs from the limit's at step " + std::to_string(n)).c_str());
            return;
        }
    }

    const double iterations = static_cast<double>(state.iterations());
    const double steps = iterations * static_cast<double>(STEPS);
    state.counters["host_ns/step"] = host / steps * 1e9;
    state.counters["limit_ns/step"] = limitTime / steps * 1e9;
    state.counters["floor_ns/step"] = floorTime / steps * 1e9;
    state.counters["x_limit"] = host / limitTime;
    state.counters["x_floor"] = host / floorTime;
    state.counters["allocs/step"] = static_cast<double>(allocations) / steps;
}

BENCHMARK(BM_StepLoop<EULER, CallPath::Flags>)
    ->Name("StepLoop/Euler/flags")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StepLoop<EULER, CallPath::Slots>)
    ->Name("StepLoop/Euler/slots")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StepLoop<RK4, CallPath::Flags>)
    ->Name("StepLoop/RK4/flags")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StepLoop<RK4, CallPath::Slots>)
    ->Name("StepLoop/RK4/slots")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
