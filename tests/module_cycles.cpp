// Loads and unloads the module again and again in one process, with a whole
// simulation by the host's step loop each time: load, first call, start, steps,
// terminate, unload.
// Fails when a cycle reports an error, when the module stays loaded after its
// last handle is closed, or when the host's heap grows from cycle to cycle.
// Run under valgrind memcheck, it shows the cycles free of leaks and invalid
// accesses as well.
//
//   module_cycles MODULE [CYCLES [STEPS]]
#include <dlfcn.h>
#include <fmt/format.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "heap_in_use.h"
#include "io/input_signals.h"
#include "sim/simulation.h"

namespace {

constexpr double STEP = 0.001;

// One cycle through the host's own run: load, first call, start, the steps,
// terminate, unload.
bool oneCycle(const std::string& path, InputSignal& input, int cycle, int steps) {
    const Module module(path);
    Simulation sim(module, "Zavik_sf");
    sim.setInput(&input);
    RunSettings settings;
    settings.step = STEP;
    settings.stop = steps * STEP;
    const RunOutcome outcome = sim.run(settings);
    if (outcome.status != RunStatus::Completed || outcome.stepsTaken != steps ||
        !outcome.terminated || sim.block().record().userData != nullptr) {
        fmt::print(stderr, "cycle {}: {} after {} steps\n", cycle,
                   outcome.message.empty() ? "the run did not complete" : outcome.message,
                   outcome.stepsTaken);
        return false;
    }
    return true;
}

bool moduleIsLoaded(const std::string& path) {
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr) {
        dlclose(handle);
        return true;
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        fmt::print(stderr, "usage: module_cycles MODULE [CYCLES [STEPS]]\n");
        return 2;
    }
    const std::string path = argv[1];
    const int cycles = argc > 2 ? std::atoi(argv[2]) : 100;
    const int steps = argc > 3 ? std::atoi(argv[3]) : 1000;
    constexpr int warmUp = 2; // the first cycles fill the host's caches and pools
    const std::unique_ptr<InputSignal> input = makeInputSignal("pulse:1,0.2,0.1");
    std::vector<std::size_t> inUse;
    inUse.reserve(static_cast<std::size_t>(std::max(cycles, 0))); // measured: must not grow
    try {
        for (int cycle = 0; cycle < cycles; ++cycle) {
            if (!oneCycle(path, *input, cycle, steps)) {
                return 1;
            }
            if (moduleIsLoaded(path)) {
                fmt::print(stderr, "cycle {}: the module stayed loaded after it was closed\n",
                           cycle);
                return 1;
            }
            inUse.push_back(heapInUse());
        }
    } catch (const ModuleLoadError& e) {
        fmt::print(stderr, "{}\n", e.what());
        return 2;
    }
    if (cycles > warmUp) {
        const std::size_t baseline = inUse[warmUp - 1];
        for (int cycle = warmUp; cycle < cycles; ++cycle) {
            if (inUse[static_cast<std::size_t>(cycle)] > baseline) {
                fmt::print(stderr, "the heap grew from {} to {} bytes by cycle {}\n", baseline,
                           inUse[static_cast<std::size_t>(cycle)], cycle);
                return 1;
            }
        }
        fmt::print(
            "{} cycles of {} steps; heap in use {} bytes after cycle {}, {} after the last\n",
            cycles, steps, baseline, warmUp, inUse.back());
    }
    return 0;
}
