// The FMU's cost per internal step beside the FMU floor and blockhost run's
// step loop, measured in the same iterations: each iteration runs 10^6
// internal steps of 0.001 s under a unit step through the FMI 2.0 binary
// (fmi2DoStep with communication steps of 1 or 10 internal steps, u set before
// and y read after each) and the same calls on the FMU floor and the inline
// floor (fmu_floor.h), in bursts of a twentieth of the run in turn, then the whole blockhost run
// step loop (classic Runge-Kutta, calls by flag, samples kept in memory) over the same span. All
// three compute the same equations in the same order, so y must agree bit for bit at every
// communication point.
#include <benchmark/benchmark.h>

#include <bit>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fmu_runs.h"
#include "io/input_signals.h"
#include "io/memory_recorder.h"
#include "sim/module.h"
#include "sim/simulation.h"

namespace {

using namespace fmu_runs;

struct Seconds {
    double fmu = 0.0;
    double floor = 0.0;
    double inlineFloor = 0.0;
};

// A whole run of the FMU and both floors, burst by burst in turn; false
// names the side that failed.
bool runBoth(const Fmi2Binary& fmu, std::int64_t perCall, std::vector<double>& ys,
             std::vector<double>& floorYs, std::vector<double>& inlineYs, Seconds& seconds,
             std::uint64_t& allocations, const char*& failed) {
    FmuRun fmuRun(fmu, perCall, ys);
    FloorRun floorRun(perCall, floorYs);
    FloorRun inlineRun(perCall, inlineYs, fmu_floor::inlineCalls());
    const std::int64_t calls = STEPS / perCall;
    for (std::int64_t b = 0; b < BURSTS; ++b) {
        const std::int64_t from = calls * b / BURSTS;
        const std::int64_t to = calls * (b + 1) / BURSTS;
        if (!fmuRun.burst(from, to)) {
            failed = "fmi2DoStep failed";
            return false;
        }
        if (!floorRun.burst(from, to)) {
            failed = "the FMU floor's doStep failed";
            return false;
        }
        if (!inlineRun.burst(from, to)) {
            failed = "the inline floor's doStep failed";
            return false;
        }
    }
    seconds = {fmuRun.seconds, floorRun.seconds, inlineRun.seconds};
    allocations = fmuRun.allocations;
    return true;
}

bool sameBits(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

void BM_FmuDoStep(benchmark::State& state) {
    const std::int64_t perCall = state.range(0);
    Fmi2Binary fmu;
    std::string reason;
    // ZAVIK_BENCH_FMU2 names another build's binary, to measure it beside this one's floor.
    const char* other = std::getenv("ZAVIK_BENCH_FMU2");
    if (!fmu.load(other != nullptr ? other : ZAVIK_FMU2_BINARY, reason)) {
        state.SkipWithError(("cannot load the FMU binary: " + reason).c_str());
        return;
    }
    const Module module(ZAVIK_MODULE_PATH);
    const auto input = makeInputSignal("step:1,0");
    RunSettings settings;
    settings.solver = "rk4";
    settings.step = STEP;
    settings.stop = static_cast<double>(STEPS) * STEP;
    settings.calls = CallPath::Flags;
    MemoryRecorder samples;
    auto runHost = [&] {
        Simulation sim(module, "Zavik_sf");
        sim.setInput(input.get());
        sim.addObserver(&samples);
        return sim.run(settings);
    };
    std::vector<double> ys(static_cast<std::size_t>(STEPS / perCall));
    std::vector<double> floorYs(ys.size());
    std::vector<double> inlineYs(ys.size());
    std::uint64_t allocations = 0;
    Seconds seconds;
    const char* failed = nullptr;
    if (!runBoth(fmu, perCall, ys, floorYs, inlineYs, seconds, allocations, failed) ||
        runHost().status != RunStatus::Completed) {
        state.SkipWithError("a warm-up run failed");
        return;
    }

    double fmuTime = 0.0;
    double floorTime = 0.0;
    double inlineTime = 0.0;
    double hostTime = 0.0;
    std::uint64_t fmuAllocations = 0;
    for (auto _ : state) {
        if (!runBoth(fmu, perCall, ys, floorYs, inlineYs, seconds, allocations, failed)) {
            state.SkipWithError(failed);
            return;
        }
        const auto t1 = Clock::now();
        const RunOutcome outcome = runHost();
        const auto t2 = Clock::now();
        if (outcome.status != RunStatus::Completed) {
            state.SkipWithError(outcome.message.c_str());
            return;
        }
        state.SetIterationTime(seconds.fmu);
        fmuTime += seconds.fmu;
        floorTime += seconds.floor;
        inlineTime += seconds.inlineFloor;
        hostTime += secondsOf(t2 - t1);
        fmuAllocations += allocations;
    }

    // The same core through the same solver: the same y at every communication point.
    const std::size_t y = samples.column("y");
    for (std::size_t n = 0; n < ys.size(); ++n) {
        const std::size_t sample = (n + 1) * static_cast<std::size_t>(perCall);
        if (!sameBits(samples.at(sample, y), ys[n])) {
            state.SkipWithError(
                ("y differs from blockhost run's at step " + std::to_string(sample)).c_str());
            return;
        }
        if (!sameBits(floorYs[n], ys[n]) || !sameBits(inlineYs[n], ys[n])) {
            state.SkipWithError(
                ("y differs from a floor's at step " + std::to_string(sample)).c_str());
            return;
        }
    }
    const double steps = static_cast<double>(state.iterations()) * static_cast<double>(STEPS);
    state.counters["fmu_ns/step"] = fmuTime / steps * 1e9;
    state.counters["floor_ns/step"] = floorTime / steps * 1e9;
    state.counters["x_fmu_floor"] = fmuTime / floorTime;
    state.counters["inline_ns/step"] = inlineTime / steps * 1e9;
    state.counters["x_fmu_inline"] = fmuTime / inlineTime;
    state.counters["host_ns/step"] = hostTime / steps * 1e9;
    state.counters["x_host"] = fmuTime / hostTime;
    state.counters["allocs/step"] = static_cast<double>(fmuAllocations) / steps;
}

BENCHMARK(BM_FmuDoStep)
    ->Name("Fmu/doStep/internal_steps_per_call")
    ->Arg(1)
    ->Arg(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
