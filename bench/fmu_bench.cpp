// The FMU's cost per internal step beside the FMU floor and blockhost run's
// step loop, measured in the same iterations: each iteration runs 10^6
// internal steps of 0.001 s under a unit step through the FMI 2.0 binary
// (fmi2DoStep with communication steps of 1 or 10 internal steps, u set before
// and y read after each) and the same calls on the FMU floor (fmu_floor.h), in
// bursts of a twentieth of the run in turn, then the whole blockhost run step
// loop (classic Runge-Kutta, calls by flag, samples kept in memory) over the
// same span. All three compute the same equations in the same order, so y
// must agree bit for bit at every communication point.
#include <benchmark/benchmark.h>

#include <bit>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "allocation_counter.h"
#include "fmu/fmi2_declarations.h"
#include "fmu_floor.h"
#include "io/input_signals.h"
#include "io/memory_recorder.h"
#include "platform/dynamic_library.h"
#include "sim/module.h"
#include "sim/simulation.h"

namespace {

constexpr std::int64_t STEPS = 1'000'000;
constexpr double STEP = 0.001;
constexpr const char* TOKEN = "{9E3779B9-2545-F491-C2B2-AE35165667B1}";

using Clock = std::chrono::steady_clock;

double secondsOf(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

struct Fmi2Binary {
    DynamicLibrary library;
    fmi2InstantiateTYPE* instantiate = nullptr;
    fmi2FreeInstanceTYPE* freeInstance = nullptr;
    fmi2SetupExperimentTYPE* setup = nullptr;
    fmi2EnterInitializationModeTYPE* enter = nullptr;
    fmi2ExitInitializationModeTYPE* exit = nullptr;
    fmi2SetRealTYPE* setReal = nullptr;
    fmi2GetRealTYPE* getReal = nullptr;
    fmi2DoStepTYPE* doStep = nullptr;

    bool load(std::string& reason) {
        // ZAVIK_BENCH_FMU2 names another build's binary, to measure it beside this one's floor.
        const char* other = std::getenv("ZAVIK_BENCH_FMU2");
        if (!library.open(other != nullptr ? other : ZAVIK_FMU2_BINARY, reason)) {
            return false;
        }
        instantiate = reinterpret_cast<fmi2InstantiateTYPE*>(library.symbol("fmi2Instantiate"));
        freeInstance = reinterpret_cast<fmi2FreeInstanceTYPE*>(library.symbol("fmi2FreeInstance"));
        setup = reinterpret_cast<fmi2SetupExperimentTYPE*>(library.symbol("fmi2SetupExperiment"));
        enter = reinterpret_cast<fmi2EnterInitializationModeTYPE*>(
            library.symbol("fmi2EnterInitializationMode"));
        exit = reinterpret_cast<fmi2ExitInitializationModeTYPE*>(
            library.symbol("fmi2ExitInitializationMode"));
        setReal = reinterpret_cast<fmi2SetRealTYPE*>(library.symbol("fmi2SetReal"));
        getReal = reinterpret_cast<fmi2GetRealTYPE*>(library.symbol("fmi2GetReal"));
        doStep = reinterpret_cast<fmi2DoStepTYPE*>(library.symbol("fmi2DoStep"));
        return doStep != nullptr && getReal != nullptr;
    }
};

// The communication steps of a run are taken in bursts, the FMU's and the
// floor's in turn, so that both sides of the ratio see the same level of a
// machine whose speed jumps between two levels for seconds at a time.
constexpr std::int64_t BURSTS = 20;

// One FMU instance over STEPS internal steps in communication steps of
// `perCall` internal steps, y after each into `ys`: set up by the
// constructor, stepped burst by burst, with the time and the allocations of
// the steps alone.
class FmuRun {
  public:
    FmuRun(const Fmi2Binary& fmu, std::int64_t perCall, std::vector<double>& ys)
        : fmu_(fmu), ys_(ys), h_(STEP * static_cast<double>(perCall)) {
        c_ = fmu.instantiate("bench", fmi2CoSimulation, TOKEN, "", &callbacks_, fmi2False,
                             fmi2False);
        ok_ = c_ != nullptr && fmu.setup(c_, fmi2False, 0.0, 0.0, fmi2False, 0.0) == fmi2OK &&
              fmu.enter(c_) == fmi2OK && fmu.setReal(c_, &U, 1, &ONE) == fmi2OK &&
              fmu.exit(c_) == fmi2OK;
    }
    FmuRun(const FmuRun&) = delete;
    FmuRun& operator=(const FmuRun&) = delete;
    ~FmuRun() {
        if (c_ != nullptr) {
            fmu_.freeInstance(c_);
        }
    }

    // Communication steps [from, to).
    bool burst(std::int64_t from, std::int64_t to) {
        const std::uint64_t before = allocationCount();
        const auto t0 = Clock::now();
        for (std::int64_t n = from; ok_ && n < to; ++n) {
            const double t = static_cast<double>(n) * h_;
            const double next = static_cast<double>(n + 1) * h_;
            ok_ = fmu_.setReal(c_, &U, 1, &ONE) == fmi2OK &&
                  fmu_.doStep(c_, t, next - t, fmi2True) == fmi2OK &&
                  fmu_.getReal(c_, &Y, 1, &ys_[static_cast<std::size_t>(n)]) == fmi2OK;
        }
        seconds += secondsOf(Clock::now() - t0);
        allocations += allocationCount() - before;
        return ok_;
    }

    double seconds = 0.0;
    std::uint64_t allocations = 0;

  private:
    static constexpr fmi2ValueReference U = 1;
    static constexpr fmi2ValueReference Y = 2;
    static constexpr double ONE = 1.0;
    const Fmi2Binary& fmu_;
    std::vector<double>& ys_;
    const double h_;
    fmi2CallbackFunctions callbacks_{};
    fmi2Component c_ = nullptr;
    bool ok_ = false;
};

// The same on the FMU floor.
class FloorRun {
  public:
    FloorRun(std::int64_t perCall, std::vector<double>& ys)
        : floor_(fmu_floor::calls()), ys_(ys), h_(STEP * static_cast<double>(perCall)),
          c_(floor_.instantiate(STEP)) {}
    FloorRun(const FloorRun&) = delete;
    FloorRun& operator=(const FloorRun&) = delete;
    ~FloorRun() { floor_.freeInstance(c_); }

    bool burst(std::int64_t from, std::int64_t to) {
        const double one = 1.0;
        bool ok = c_ != nullptr;
        const auto t0 = Clock::now();
        for (std::int64_t n = from; ok && n < to; ++n) {
            const double t = static_cast<double>(n) * h_;
            const double next = static_cast<double>(n + 1) * h_;
            ok = floor_.setReal(c_, &fmu_floor::U, 1, &one) == 0 &&
                 floor_.doStep(c_, t, next - t) == 0 &&
                 floor_.getReal(c_, &fmu_floor::Y, 1, &ys_[static_cast<std::size_t>(n)]) == 0;
        }
        seconds += secondsOf(Clock::now() - t0);
        return ok;
    }

    double seconds = 0.0;

  private:
    const fmu_floor::Calls& floor_;
    std::vector<double>& ys_;
    const double h_;
    fmu_floor::Instance* c_;
};

// A whole run of both, burst by burst in turn; false names the side that failed.
bool runBoth(const Fmi2Binary& fmu, std::int64_t perCall, std::vector<double>& ys,
             std::vector<double>& floorYs, double& fmuSeconds, double& floorSeconds,
             std::uint64_t& allocations, const char*& failed) {
    FmuRun fmuRun(fmu, perCall, ys);
    FloorRun floorRun(perCall, floorYs);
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
    }
    fmuSeconds = fmuRun.seconds;
    floorSeconds = floorRun.seconds;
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
    if (!fmu.load(reason)) {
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
    std::uint64_t allocations = 0;
    double fmuSeconds = 0.0;
    double floorSeconds = 0.0;
    const char* failed = nullptr;
    if (!runBoth(fmu, perCall, ys, floorYs, fmuSeconds, floorSeconds, allocations, failed) ||
        runHost().status != RunStatus::Completed) {
        state.SkipWithError("a warm-up run failed");
        return;
    }

    double fmuTime = 0.0;
    double floorTime = 0.0;
    double hostTime = 0.0;
    std::uint64_t fmuAllocations = 0;
    for (auto _ : state) {
        if (!runBoth(fmu, perCall, ys, floorYs, fmuSeconds, floorSeconds, allocations, failed)) {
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
        state.SetIterationTime(fmuSeconds);
        fmuTime += fmuSeconds;
        floorTime += floorSeconds;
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
        if (!sameBits(floorYs[n], ys[n])) {
            state.SkipWithError(
                ("y differs from the FMU floor's at step " + std::to_string(sample)).c_str());
            return;
        }
    }
    const double steps = static_cast<double>(state.iterations()) * static_cast<double>(STEPS);
    state.counters["fmu_ns/step"] = fmuTime / steps * 1e9;
    state.counters["floor_ns/step"] = floorTime / steps * 1e9;
    state.counters["x_fmu_floor"] = fmuTime / floorTime;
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
