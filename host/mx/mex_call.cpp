// libmex: calling a module's entry and ending it when the module raises.
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "mx_host.h"

namespace {

constexpr std::size_t MESSAGE_CAPACITY = 4096;

struct CallFrame {
    std::jmp_buf jump;
    CallFrame* outer;
};

thread_local CallFrame* currentCall = nullptr;
thread_local char raisedMessage[MESSAGE_CAPACITY];

[[noreturn]] void raiseFromCall(const char* message) {
    CallFrame* frame = currentCall;
    if (frame == nullptr) {
        std::fprintf(stderr, "mexErrMsgTxt outside a module call: %s\n", message);
        std::abort();
    }
    std::snprintf(raisedMessage, sizeof raisedMessage, "%s", message != nullptr ? message : "");
    std::longjmp(frame->jump, 1);
}

void raiseOutOfMemory(const char* message) {
    raiseFromCall(message);
}

// Everything that must outlive the setjmp lives in this plain frame, so that the
// longjmp leaves no local of this function in an indeterminate state.
const char* callGuarded(CallFrame& frame, mexEntryFunction entry, int nlhs, mxArray* plhs[],
                        int nrhs, const mxArray* prhs[]) {
    if (setjmp(frame.jump) != 0) {
        return raisedMessage;
    }
    entry(nlhs, plhs, nrhs, prhs);
    return nullptr;
}

} // namespace

extern "C" {

void mexErrMsgTxt(const char* message) {
    raiseFromCall(message);
}

const char* mexCallEntry(mexEntryFunction entry, int nlhs, mxArray* plhs[], int nrhs,
                         const mxArray* prhs[]) {
    CallFrame frame{};
    frame.outer = currentCall;
    currentCall = &frame;
    const std::size_t mark = mxhostCallocMark();
    mxhostSetAllocationFailureHandler(raiseOutOfMemory);
    const char* result = callGuarded(frame, entry, nlhs, plhs, nrhs, prhs);
    currentCall = frame.outer;
    if (currentCall == nullptr) {
        mxhostSetAllocationFailureHandler(nullptr);
    }
    mxhostReleaseCallocSince(mark);
    return result;
}

} // extern "C"
