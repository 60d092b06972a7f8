// The FMU's and the FMU floor's runs as an importer makes them: the FMI 2.0
// binary loaded by path, one instance stepped burst by burst with u set before
// and y read after every communication step (fmu_bench.cpp, fmu_ab.cpp).
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "allocation_counter.h"
#include "fmu/fmi2_declarations.h"
#include "fmu_floor.h"
#include "platform/dynamic_library.h"

namespace fmu_runs {

constexpr std::int64_t STEPS = 1'000'000;
constexpr double STEP = 0.001;
constexpr const char* TOKEN = "{9E3779B9-2545-F491-C2B2-AE35165667B1}";

using Clock = std::chrono::steady_clock;

inline double secondsOf(Clock::duration d) {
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

    bool load(const std::string& path, std::string& reason) {
        if (!library.open(path, reason)) {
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
        if (instantiate == nullptr || freeInstance == nullptr || setup == nullptr ||
            enter == nullptr || exit == nullptr || setReal == nullptr || getReal == nullptr ||
            doStep == nullptr) {
            reason = path + " lacks one of the FMI 2.0 Co-Simulation calls the runs make";
            return false;
        }
        return true;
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

// The same on the FMU floor, or on the inline floor (fmu_floor::inlineCalls()).
class FloorRun {
  public:
    FloorRun(std::int64_t perCall, std::vector<double>& ys,
             const fmu_floor::Calls& floor = fmu_floor::calls())
        : floor_(floor), ys_(ys), h_(STEP * static_cast<double>(perCall)),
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

} // namespace fmu_runs
