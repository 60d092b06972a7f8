// Test block: a chain of first-order sections with the poles, zeros and gain
// the environment names, for transfer functions whose coefficients span many
// decades. One input, one output, one continuous sample time.
//   SECTIONS_BLOCK_POLES="p0,p1,..." (default "-1"), one state each
//   SECTIONS_BLOCK_ZEROS="z0,z1,..." (default none, at most one per pole)
//   SECTIONS_BLOCK_GAIN=k (default 1)
// G(s) = k prod (s - z_i) / prod (s - p_i): section i is (s - z_i)/(s - p_i)
// while there are zeros, 1/(s - p_i) after them. Section i's state has
// dx_i/dt = p_i x_i + v_i and passes on v_{i+1} = (p_i - z_i) x_i + v_i, or
// x_i; v_0 = k u and y = v_n. Every state starts at 0.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "block_entry.h"
#include "block_kit.h"

namespace {

std::vector<double> poles;
std::vector<double> zeros;
double gain = 1.0;

std::vector<double> envList(const char* name, const char* fallback) {
    const char* text = std::getenv(name);
    text = text != nullptr ? text : fallback;
    std::vector<double> values;
    while (*text != '\0') {
        char* end = nullptr;
        values.push_back(std::strtod(text, &end));
        if (end == text) {
            break;
        }
        text = *end == ',' ? end + 1 : end;
    }
    return values;
}

void sizes(simstruct* S) {
    poles = envList("SECTIONS_BLOCK_POLES", "-1");
    zeros = envList("SECTIONS_BLOCK_ZEROS", "");
    zeros.resize(std::min(zeros.size(), poles.size()));
    gain = envNumber("SECTIONS_BLOCK_GAIN", 1.0);
    S->sizes[SIZES_NUM_CONT_STATES] = static_cast<std::int32_t>(poles.size());
    S->sizes[SIZES_NUM_SAMPLE_TIMES] = 1;
    S->sizes[SIZES_NUM_DIALOG_PARAMS] = 0;
    declareSisoPorts(S);
}

void sampleTimes(simstruct* S) {
    S->sampleTimes[0] = 0.0;
    S->offsetTimes[0] = 0.0;
}

void conditions(simstruct* S) {
    for (std::size_t i = 0; i < poles.size(); ++i) {
        S->contStates[i] = 0.0;
    }
}

void start(simstruct*) {}

// The signal entering each section, then the output: v_0 ... v_n.
template <class Each> double chain(simstruct* S, Each each) {
    double v = gain * *S->inputPorts[0].signalPtrs[0];
    for (std::size_t i = 0; i < poles.size(); ++i) {
        const double x = S->contStates[i];
        each(i, v);
        v = i < zeros.size() ? (poles[i] - zeros[i]) * x + v : x;
    }
    return v;
}

void outputs(simstruct* S, std::int32_t) {
    if (S->runInfo->sampleHits[0] != 0) {
        S->outputPorts[0].signal[0] = chain(S, [](std::size_t, double) {});
    }
}

void update(simstruct*, std::int32_t) {}

void derivatives(simstruct* S) {
    chain(S, [S](std::size_t i, double v) { S->derivatives[i] = poles[i] * S->contStates[i] + v; });
}

void terminate(simstruct*) {}

constexpr TestBlockMethods METHODS = {sizes,   sampleTimes, conditions,  start,
                                      outputs, update,      derivatives, terminate};

} // namespace

TEST_BLOCK_ENTRY(METHODS)
