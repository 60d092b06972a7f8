// A minimal gateway for the test-only blocks: the first call installs the
// block's methods and runs its sizes method; method calls go to them by flag.
// Built against the shared record header, like any module of this layout.
#pragma once

#include <cstdint>

#include "host_library.h"
#include "simstruct.h"

struct TestBlockMethods {
    RecordMethod sizes;
    RecordMethod sampleTimes;
    RecordMethod conditions;
    RecordMethod start;
    TaskMethod outputs;
    TaskMethod update;
    RecordMethod derivatives;
    RecordMethod terminate;
};

void serveEntry(const TestBlockMethods& methods, int nlhs, mxArray* plhs[], int nrhs,
                const mxArray* prhs[]);

// Declares one port of width 1 on each side through the host's services.
// Returns false when the host refused.
bool declareSisoPorts(simstruct* S);
// Declares `outputs` output ports and `inputs` input ports of width 1, all
// continuous. Returns false when the host refused.
bool declarePorts(simstruct* S, std::int32_t outputs, std::int32_t inputs);

// A number from the environment, or `fallback` when the variable is unset.
double envNumber(const char* name, double fallback);
