// A/B timing of FMU binaries against the FMU floor, for telling two builds
// apart when the machine's speed jumps between levels: many short runs, each
// binary's run right after a floor run of its own, so that a ratio's two sides
// share a level; the ratios' quantiles per binary. Not a target figure (the
// benchmark's x_fmu_floor is); a way to see which of two changes is faster.
//
//   zavik_fmu_ab [--rounds N] [--steps N] BINARY...   (FMI 2.0 binaries)
#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "fmu_runs.h"

namespace {

using namespace fmu_runs;

// ns per internal step of one run of `steps` internal steps; negative when it failed.
template <class Run> double nsPerStep(Run& run, std::int64_t perCall, std::int64_t steps) {
    if (!run.burst(0, steps / perCall)) {
        return -1.0;
    }
    return run.seconds * 1e9 / static_cast<double>(steps);
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"Times FMI 2.0 binaries of the block against the FMU floor, in turn"};
    std::vector<std::string> paths;
    int rounds = 40;
    std::int64_t steps = 200'000;
    app.add_option("BINARY", paths, "FMI 2.0 binaries (Zavik_sf.so) to compare")->required();
    app.add_option("--rounds", rounds, "runs of each binary")->check(CLI::PositiveNumber);
    app.add_option("--steps", steps, "internal steps of 0.001 s per run")
        ->check(CLI::Range(std::int64_t{10}, std::int64_t{100'000'000}));
    CLI11_PARSE(app, argc, argv);

    std::vector<Fmi2Binary> binaries(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        std::string reason;
        if (!binaries[i].load(paths[i], reason)) {
            fmt::print(stderr, "zavik_fmu_ab: cannot load {}: {}\n", paths[i], reason);
            return 1;
        }
    }
    for (const std::int64_t perCall : {1, 10}) {
        std::vector<double> ys(static_cast<std::size_t>(steps / perCall));
        std::vector<std::vector<double>> ratios(binaries.size());
        for (int r = 0; r < rounds; ++r) {
            for (std::size_t i = 0; i < binaries.size(); ++i) {
                FloorRun floor(perCall, ys);
                FmuRun fmu(binaries[i], perCall, ys);
                const double floorNs = nsPerStep(floor, perCall, steps);
                const double fmuNs = nsPerStep(fmu, perCall, steps);
                if (floorNs < 0.0 || fmuNs < 0.0) {
                    fmt::print(stderr, "zavik_fmu_ab: a run of {} failed\n", paths[i]);
                    return 1;
                }
                ratios[i].push_back(fmuNs / floorNs);
            }
        }
        for (std::size_t i = 0; i < binaries.size(); ++i) {
            std::vector<double>& v = ratios[i];
            std::sort(v.begin(), v.end());
            const auto at = [&](double q) {
                return v[static_cast<std::size_t>(q * static_cast<double>(v.size() - 1))];
            };
            fmt::print(
                "h = {}: {}  x_fmu_floor min {:.3f}  q25 {:.3f}  median {:.3f}  q90 {:.3f}\n",
                0.001 * static_cast<double>(perCall), paths[i], v.front(), at(0.25), at(0.5),
                at(0.9));
        }
    }
    return 0;
}
