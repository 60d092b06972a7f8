// Test block that reports an error from a chosen method once its clock reaches a
// chosen time. Its one state is the clock (dx/dt = 1, x(0) = 0, y = x); it keeps
// storage from start to terminate, so a test can see that terminate ran.
//   FAILING_BLOCK_FLAG  the flag whose method reports (101, 117, 102, 104, 105, 106, 107)
//   FAILING_BLOCK_AT    the clock time from which the step methods report (default 0)
//   FAILING_BLOCK_MEX_ERROR 1: end the call with the message through mexErrMsgTxt
//                       instead of reporting it in the error field
//   FAILING_BLOCK_START_PAUSE seconds its start takes; a start begun while another
//                       instance's is under way reports that (module-wide data
//                       written by two starts at once)
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "block_entry.h"
#include "block_kit.h"

namespace {

char message[96]; // module-lifetime storage, as every report text must be

void reportIfChosen(simstruct* S, std::int32_t flag, bool timed) {
    if (envNumber("FAILING_BLOCK_FLAG", 0.0) != flag) {
        return;
    }
    if (timed && S->contStates[0] < envNumber("FAILING_BLOCK_AT", 0.0) - 1e-9) {
        return;
    }
    if (envNumber("FAILING_BLOCK_MEX_ERROR", 0.0) != 0.0) {
        std::snprintf(message, sizeof message, "failing block: mexErrMsgTxt from flag %d", flag);
        mexErrMsgTxt(message);
    }
    std::snprintf(message, sizeof message, "failing block: reported from flag %d", flag);
    setErrorStatus(S, message);
}

void sizes(simstruct* S) {
    S->sizes[SIZES_NUM_CONT_STATES] = 1;
    S->sizes[SIZES_NUM_SAMPLE_TIMES] = 1;
    S->sizes[SIZES_NUM_DIALOG_PARAMS] = 0;
    declareSisoPorts(S);
}

void sampleTimes(simstruct* S) {
    S->sampleTimes[0] = 0.0;
    S->offsetTimes[0] = 0.0;
    reportIfChosen(S, FLAG_INITIALIZE_SAMPLE_TIMES, false);
}

std::atomic<int> starting{0};

void start(simstruct* S) {
    const bool alone = starting.fetch_add(1) == 0;
    const double pause = envNumber("FAILING_BLOCK_START_PAUSE", 0.0);
    if (pause > 0.0) {
        std::this_thread::sleep_for(std::chrono::duration<double>(pause));
    }
    starting.fetch_sub(1);
    if (!alone) {
        setErrorStatus(S, "failing block: started while another instance was starting");
        return;
    }
    S->userData = std::malloc(16);
    reportIfChosen(S, FLAG_START, false);
}

void conditions(simstruct* S) {
    S->contStates[0] = 0.0;
    reportIfChosen(S, FLAG_INITIALIZE_CONDITIONS, false);
}

void outputs(simstruct* S, std::int32_t) {
    S->outputPorts[0].signal[0] = S->contStates[0];
    reportIfChosen(S, FLAG_OUTPUTS, true);
}

void update(simstruct* S, std::int32_t) {
    reportIfChosen(S, FLAG_UPDATE, true);
}

void derivatives(simstruct* S) {
    S->derivatives[0] = 1.0;
    reportIfChosen(S, FLAG_DERIVATIVES, true);
}

void terminate(simstruct* S) {
    std::free(S->userData);
    S->userData = nullptr;
    reportIfChosen(S, FLAG_TERMINATE, false);
}

constexpr TestBlockMethods METHODS = {sizes,   sampleTimes, conditions,  start,
                                      outputs, update,      derivatives, terminate};

} // namespace

TEST_BLOCK_ENTRY(METHODS)
