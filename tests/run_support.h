// Shared pieces of the run tests: module paths, a call log, and one-call runs.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "test_files.h"

#include "io/input_signals.h"
#include "io/memory_recorder.h"
#include "sim/simulation.h"
#include "solvers/solver_table.h"

inline const char* const ZAVIK = ZAVIK_MODULE;
inline const char* const DECAY = DECAY_BLOCK;
inline const char* const FAILING = FAILING_BLOCK;

// Every call the host made, in order.
struct CallLog final : CallTrace {
    std::vector<std::int32_t> flags;
    std::vector<double> times;
    void onCall(std::int32_t flag, double time, const char*) override {
        flags.push_back(flag);
        times.push_back(time);
    }
};

struct RunResult {
    RunOutcome outcome;
    RunPlan plan;
    MemoryRecorder samples;
    CallLog calls;
    void* userDataAfter = nullptr; // the block's userData once the run is over
};

// One run of `modulePath` with the host's default record name (the file's base name).
inline RunResult simulate(const std::string& modulePath, const RunSettings& settings,
                          InputSignal* input = nullptr, std::string modelName = {}) {
    const Module module(modulePath);
    if (modelName.empty()) {
        modelName = std::filesystem::path(modulePath).stem().string();
    }
    Simulation sim(module, modelName);
    RunResult result;
    sim.setInput(input);
    sim.addObserver(&result.samples);
    sim.setTrace(&result.calls);
    result.outcome = sim.run(settings);
    result.plan = sim.plan();
    result.userDataAfter = sim.block().record().userData;
    return result;
}

inline RunSettings settingsWith(const char* solver, double step, double stop) {
    RunSettings s;
    s.solver = solver;
    s.step = step;
    s.stop = stop;
    return s;
}

// Sets an environment variable for the life of the object (the test blocks read them).
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() { ::unsetenv(name_); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    const char* name_;
};

// Where a run that the failing block stopped must have ended: the report's flag
// and text, its time within [earliest, latest], the rows recorded before it, and
// terminate run last with the block's storage released.
struct ExpectedStop {
    std::int32_t flag;
    std::string text;
    double earliest;
    double latest;
    std::size_t rows;
};

inline void expectStoppedBy(const RunResult& r, const ExpectedStop& stop) {
    EXPECT_EQ(r.outcome.status, RunStatus::ModuleError);
    ASSERT_TRUE(r.outcome.report.has_value()) << r.outcome.message;
    EXPECT_EQ(r.outcome.report->flag, stop.flag);
    EXPECT_EQ(r.outcome.report->text, stop.text);
    EXPECT_GE(r.outcome.report->time, stop.earliest);
    EXPECT_LE(r.outcome.report->time, stop.latest);
    EXPECT_EQ(r.samples.rows(), stop.rows);
    EXPECT_TRUE(r.outcome.terminated);
    EXPECT_EQ(r.userDataAfter, nullptr);
    // The stopping call is the last but terminate.
    ASSERT_GE(r.calls.flags.size(), 2u);
    EXPECT_EQ(r.calls.flags.back(), FLAG_TERMINATE);
    if (stop.flag != FLAG_TERMINATE) {
        EXPECT_EQ(r.calls.flags[r.calls.flags.size() - 2], stop.flag);
    }
}
