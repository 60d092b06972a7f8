// Loads an FMU binary, runs one instance for a few steps (an FMI 2.0 binary;
// an FMI 3.0 one is loaded and unloaded alone) and unloads the binary, again and again in one
// process, as an importer that loads and frees the FMU for every run does. Fails when a cycle
// fails, when the binary stays loaded after it was closed, or when the heap grows from cycle to
// cycle (the binary's own C++ runtime must give back what it took at load). Run under valgrind
// memcheck, it shows the cycles free of leaks as well.
//
//   fmu_load_cycles BINARY TOKEN [CYCLES]
#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "fmu/fmi2_declarations.h"
#include "heap_in_use.h"

namespace {

template <class F> F* call(void* library, const char* name) {
    return reinterpret_cast<F*>(dlsym(library, name));
}

bool stillLoaded(const char* path, int cycle) {
    if (void* still = dlopen(path, RTLD_NOW | RTLD_NOLOAD)) {
        dlclose(still);
        std::fprintf(stderr, "cycle %d: the binary stayed loaded after it was closed\n", cycle);
        return true;
    }
    return false;
}

bool oneCycle(const char* path, const char* token, int cycle) {
    void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::fprintf(stderr, "cycle %d: %s\n", cycle, dlerror());
        return false;
    }
    auto* instantiate = call<fmi2InstantiateTYPE>(library, "fmi2Instantiate");
    if (instantiate == nullptr) {
        dlclose(library);
        return !stillLoaded(path, cycle);
    }
    auto* setup = call<fmi2SetupExperimentTYPE>(library, "fmi2SetupExperiment");
    auto* enter = call<fmi2EnterInitializationModeTYPE>(library, "fmi2EnterInitializationMode");
    auto* exit = call<fmi2ExitInitializationModeTYPE>(library, "fmi2ExitInitializationMode");
    auto* doStep = call<fmi2DoStepTYPE>(library, "fmi2DoStep");
    auto* terminate = call<fmi2TerminateTYPE>(library, "fmi2Terminate");
    auto* freeInstance = call<fmi2FreeInstanceTYPE>(library, "fmi2FreeInstance");
    fmi2CallbackFunctions callbacks{};
    fmi2Component c =
        instantiate("cycle", fmi2CoSimulation, token, "", &callbacks, fmi2False, fmi2False);
    bool ok = c != nullptr && setup(c, fmi2False, 0.0, 0.0, fmi2False, 0.0) == fmi2OK &&
              enter(c) == fmi2OK && exit(c) == fmi2OK;
    for (int n = 0; ok && n < 10; ++n) {
        ok = doStep(c, n * 0.001, 0.001, fmi2True) == fmi2OK;
    }
    ok = ok && terminate(c) == fmi2OK;
    if (c != nullptr) {
        freeInstance(c);
    }
    dlclose(library);
    if (!ok) {
        std::fprintf(stderr, "cycle %d: the run failed\n", cycle);
        return false;
    }
    return !stillLoaded(path, cycle);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: fmu_load_cycles BINARY TOKEN [CYCLES]\n");
        return 2;
    }
    const int cycles = argc > 3 ? std::atoi(argv[3]) : 100;
    // The first cycles fill the loader's and the heap's caches; among them,
    // once the loader's space for the thread-local blocks of libraries opened
    // late is used up (after some 16 loads), the binary's block moves to the
    // heap, where it stays at one.
    const int warmUp = std::min(std::max(32, cycles / 10), cycles);
    std::vector<std::size_t> inUse;
    inUse.reserve(static_cast<std::size_t>(std::max(cycles, 0)));
    for (int cycle = 0; cycle < cycles; ++cycle) {
        if (!oneCycle(argv[1], argv[2], cycle)) {
            return 1;
        }
        inUse.push_back(heapInUse());
    }
    if (cycles > warmUp) {
        const std::size_t baseline = inUse[warmUp - 1];
        for (int cycle = warmUp; cycle < cycles; ++cycle) {
            if (inUse[static_cast<std::size_t>(cycle)] > baseline) {
                std::fprintf(stderr, "the heap grew from %zu to %zu bytes by cycle %d\n", baseline,
                             inUse[static_cast<std::size_t>(cycle)], cycle);
                return 1;
            }
        }
        std::printf("%d load cycles; heap in use %zu bytes after cycle %d, %zu after the last\n",
                    cycles, baseline, warmUp, inUse.back());
    }
    return 0;
}
