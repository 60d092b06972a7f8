// The step loop allocates nothing: every operator new of the process is counted,
// and the count must not move between the first and the last sample.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "io/csv_writer.h"
#include "run_support.h"

namespace {
std::atomic<long> allocations{0};
}

void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

// Notes the allocation count at the first and at the last sample.
struct AllocationWatch final : SampleObserver {
    long atFirst = -1;
    long atLast = -1;
    void begin(const RunPlan&) override {}
    void sample(double, std::span<const double>) override {
        atLast = allocations.load();
        if (atFirst < 0) {
            atFirst = atLast;
        }
    }
};

struct NullProgress final : ProgressSink {
    void onProgress(std::int64_t, std::int64_t) override {}
};

TEST(StepLoop, AllocatesNothingWithEverySolverAndTheRecorders) {
    const Module module(ZAVIK);
    const auto input = makeInputSignal("sine:1,3,0");
    for (const SolverInfo& solver : solverTable()) {
        Simulation sim(module, "Zavik_sf");
        std::FILE* sink = std::tmpfile();
        ASSERT_NE(sink, nullptr);
        CsvWriter csv(sink);
        MemoryRecorder memory;
        AllocationWatch watch;
        NullProgress progress;
        sim.setInput(input.get());
        sim.addObserver(&csv);
        sim.addObserver(&memory);
        sim.addObserver(&watch);
        sim.setProgress(&progress);
        RunSettings settings;
        settings.solver = solver.name;
        settings.stop = 1.0;
        const RunOutcome outcome = sim.run(settings);
        std::fclose(sink);
        ASSERT_EQ(outcome.status, RunStatus::Completed) << outcome.message;
        EXPECT_EQ(memory.rows(), 1001u);
        EXPECT_EQ(watch.atLast - watch.atFirst, 0) << solver.name;
    }
}

} // namespace
