// Writing CSV: rows per second of blockhost run's CsvWriter for the five
// columns of the block (time, u, y, x0, x1), into a file as --output writes
// one. The rows are those of a real run, the step response under Runge-Kutta,
// so the doubles have the digits a run gives them.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "io/csv_writer.h"
#include "io/input_signals.h"
#include "io/memory_recorder.h"
#include "sim/module.h"
#include "sim/simulation.h"

namespace {

constexpr double STOP = 100.0; // 10^5 rows at the block's step

void BM_CsvRows(benchmark::State& state) {
    const Module module(ZAVIK_MODULE_PATH);
    const auto input = makeInputSignal("step:1,0");
    MemoryRecorder samples;
    Simulation sim(module, "Zavik_sf");
    sim.setInput(input.get());
    sim.addObserver(&samples);
    RunSettings settings;
    settings.stop = STOP;
    if (const RunOutcome outcome = sim.run(settings); outcome.status != RunStatus::Completed) {
        state.SkipWithError(outcome.message.c_str());
        return;
    }
    const std::size_t rows = samples.rows();
    const std::size_t width = samples.columns().size();
    std::vector<double> values(width - 1);

    std::FILE* file = std::tmpfile();
    if (file == nullptr) {
        state.SkipWithError("no temporary file");
        return;
    }
    CsvWriter csv(file);
    for (auto _ : state) {
        std::rewind(file);
        csv.begin(sim.plan());
        for (std::size_t row = 0; row < rows; ++row) {
            for (std::size_t c = 1; c < width; ++c) {
                values[c - 1] = samples.at(row, c);
            }
            csv.sample(samples.time(row), values);
        }
        csv.end();
    }
    if (std::ferror(file) != 0) {
        state.SkipWithError("writing failed");
    }
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(rows),
                                                  benchmark::Counter::kIsIterationInvariantRate);
    state.counters["bytes/row"] = static_cast<double>(std::ftell(file)) / static_cast<double>(rows);
    std::fclose(file);
}

BENCHMARK(BM_CsvRows)->Name("Csv/rows")->Unit(benchmark::kMillisecond);

} // namespace
