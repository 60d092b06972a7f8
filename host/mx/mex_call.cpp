// libmex: calling a module's entry and ending it when the module raises.
//
// Every call into a module runs inside a frame that holds the jump point a raise
// returns to and the mxCalloc mark to release back to. Method calls are made
// millions of times a run, so the frame costs only what it must: it is not
// zero-filled, its thread-local link is reached without a TLS lookup call, and
// the out-of-memory handler is installed once rather than per call.
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "mx/mx_host.h"

namespace {

constexpr std::size_t MESSAGE_CAPACITY = 4096;

struct CallFrame {
    std::jmp_buf jump;
    CallFrame* outer;
};

// libmex is linked by the host program, never opened late, so its thread-local
// data lives in the static TLS block and initial-exec access is valid. Compiled
// into a library that is opened late (MX_LINKED_IN), it takes the general model.
#if defined(MX_LINKED_IN)
#define MEX_TLS_MODEL
#else
#define MEX_TLS_MODEL __attribute__((tls_model("initial-exec")))
#endif
thread_local CallFrame* currentCall MEX_TLS_MODEL = nullptr;
thread_local char raisedMessage[MESSAGE_CAPACITY] MEX_TLS_MODEL;

[[noreturn]] void raiseFromCall(const char* message) {
    CallFrame* frame = currentCall;
    if (frame == nullptr) {
        std::fprintf(stderr, "mexErrMsgTxt outside a module call: %s\n", message);
        std::abort();
    }
    std::snprintf(raisedMessage, sizeof raisedMessage, "%s", message != nullptr ? message : "");
    std::longjmp(frame->jump, 1);
}

// An allocation that fails inside a module call ends the call with the message;
// outside any call the handler returns and libmx reports and aborts as before.
void raiseOutOfMemory(const char* message) {
    if (currentCall != nullptr) {
        raiseFromCall(message);
    }
}

// Installed when libmex is loaded; it decides per failure whether a call is open.
[[maybe_unused]] const bool handlerInstalled = [] {
    mxhostSetAllocationFailureHandler(raiseOutOfMemory);
    return true;
}();

// Runs `call` inside `frame`. Everything that must outlive the setjmp lives in
// the caller's plain frame, so the longjmp leaves no local of this function in
// an indeterminate state.
template <typename Call> const char* callGuarded(CallFrame& frame, Call call) {
    if (setjmp(frame.jump) != 0) {
        return raisedMessage;
    }
    call();
    return nullptr;
}

template <typename Call> const char* callInFrame(Call call) {
    CallFrame frame; // the jump buffer is filled by setjmp, the link below
    frame.outer = currentCall;
    currentCall = &frame;
    const std::size_t mark = mxhostCallocMark();
    const char* result = nullptr;
    try {
        result = callGuarded(frame, call);
    } catch (...) {
        // A C++ exception out of the module passes on to the host, with the
        // frame closed behind it as a return would close it.
        currentCall = frame.outer;
        mxhostReleaseCallocSince(mark);
        throw;
    }
    currentCall = frame.outer;
    mxhostReleaseCallocSince(mark);
    return result;
}

} // namespace

extern "C" {

void mexErrMsgTxt(const char* message) {
    raiseFromCall(message);
}

const char* mexCallEntry(mexEntryFunction entry, int nlhs, mxArray* plhs[], int nrhs,
                         const mxArray* prhs[]) {
    return callInFrame([=] { entry(nlhs, plhs, nrhs, prhs); });
}

const char* mexCallGuarded(mexGuardedFunction function, void* context) {
    return callInFrame([=] { function(context); });
}

} // extern "C"
