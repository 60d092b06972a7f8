// The cost of one host method call (outputs 104, update 105, derivatives 106):
// through the module's entry by the flag protocol, and through the record's
// modelMethods slots; each either in a call frame of its own or inside one
// frame that the caller holds open around many calls, as the step loop does.
#include <benchmark/benchmark.h>

#include "allocation_counter.h"
#include "prepared_block.h"

namespace {

enum class Path { flags, slots };

struct Measured {
    benchmark::State& state;
    HostBlock& block;
    Path path;
    std::int32_t flag;
    // Made once, as the step loop makes it.
    HostBlock::StepFlagCall flagCall = block.stepFlagCall(flag);
    std::uint64_t allocations = 0;
};

// One call of the flag's method, as the step loop makes it on either path.
void call(Measured& m) {
    simstruct& S = m.block.record();
    if (m.path == Path::flags) {
        m.flagCall();
    } else if (m.flag == FLAG_OUTPUTS) {
        S.modelMethods.mdlOutputs(&S, 0);
    } else if (m.flag == FLAG_UPDATE) {
        S.modelMethods.mdlUpdate(&S, 0);
    } else {
        S.modelMethods.mdlDerivatives(&S);
    }
}

void finish(Measured& m) {
    m.state.counters["allocs/call"] =
        benchmark::Counter(static_cast<double>(m.allocations), benchmark::Counter::kAvgIterations);
    if (m.block.errorStatus() != nullptr) {
        m.state.SkipWithError(m.block.errorStatus());
    }
}

// Every call in a frame of its own: callFlag for flags, runInFrame per call for
// slots.
void callsInOwnFrames(Measured& m) {
    const std::uint64_t before = allocationCount();
    for (auto _ : m.state) {
        if (m.path == Path::flags) {
            m.block.callFlag(m.flag);
        } else {
            auto body = [&m] { call(m); };
            m.block.runInFrame(body);
        }
        benchmark::ClobberMemory();
    }
    m.allocations = allocationCount() - before;
}

// All calls inside one frame held open around the loop.
void callsInOneFrame(Measured& m) {
    auto body = [&m] {
        const std::uint64_t before = allocationCount();
        for (auto _ : m.state) {
            call(m);
            benchmark::ClobberMemory();
        }
        m.allocations = allocationCount() - before;
    };
    m.block.runInFrame(body);
}

template <Path P, bool OneFrame> void BM_Call(benchmark::State& state) {
    PreparedBlock prepared;
    Measured m{state, prepared.block(), P, static_cast<std::int32_t>(state.range(0))};
    if constexpr (OneFrame) {
        callsInOneFrame(m);
    } else {
        callsInOwnFrames(m);
    }
    finish(m);
}

void flagArgs(benchmark::internal::Benchmark* b) {
    b->ArgName("flag")->Arg(FLAG_OUTPUTS)->Arg(FLAG_UPDATE)->Arg(FLAG_DERIVATIVES);
}

BENCHMARK(BM_Call<Path::flags, false>)->Name("Call/flags/own-frame")->Apply(flagArgs);
BENCHMARK(BM_Call<Path::flags, true>)->Name("Call/flags/one-frame")->Apply(flagArgs);
BENCHMARK(BM_Call<Path::slots, false>)->Name("Call/slots/own-frame")->Apply(flagArgs);
BENCHMARK(BM_Call<Path::slots, true>)->Name("Call/slots/one-frame")->Apply(flagArgs);

} // namespace
