// The cost of one host method call (outputs 104, update 105, derivatives 106):
// through the module's entry by the flag protocol, and through the record's
// modelMethods slots; each either in a call frame of its own or inside one
// frame that the caller holds open around many calls, as the step loop does.
#include <benchmark/benchmark.h>

#include "allocation_counter.h"
#include "prepared_block.h"
#include "sim/method_calls.h"

namespace {

enum class Path { flags, slots };

// The step loop's own call paths, one call of the flag's method.
template <class Calls> void callMethod(Calls calls, simstruct& S, std::int32_t flag) {
    switch (flag) {
    case FLAG_OUTPUTS:
        calls.outputs(S);
        break;
    case FLAG_UPDATE:
        calls.update(S);
        break;
    default:
        calls.derivatives(S);
        break;
    }
}

struct Measured {
    benchmark::State& state;
    HostBlock& block;
    Path path;
    std::int32_t flag;
    FlagStepCalls flagCalls{block}; // made once, as the step loop makes them
    std::uint64_t allocations = 0;
};

void call(Measured& m) {
    if (m.path == Path::flags) {
        callMethod(m.flagCalls, m.block.record(), m.flag);
    } else {
        callMethod(SlotStepCalls{}, m.block.record(), m.flag);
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
            m.block.runInFrame([](void* context) { call(*static_cast<Measured*>(context)); }, &m);
        }
        benchmark::ClobberMemory();
    }
    m.allocations = allocationCount() - before;
}

// All calls inside one frame held open around the loop.
void callsInOneFrame(Measured& m) {
    m.block.runInFrame(
        [](void* context) {
            auto& self = *static_cast<Measured*>(context);
            const std::uint64_t before = allocationCount();
            for (auto _ : self.state) {
                call(self);
                benchmark::ClobberMemory();
            }
            self.allocations = allocationCount() - before;
        },
        &m);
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
