// libmex: calling a module's entry and ending the call when the module reports
// an error through mexErrMsgTxt.
//
// Every call into a module runs inside a frame that holds what an error
// returns to and, once the call allocates, the mxCalloc mark to release back
// to. How an error leaves the module's code depends on the kind of build:
//
//   libmex, beside modules built by anyone: a long jump back to the frame's
//     jump point (setjmp/longjmp). A long jump needs no unwind tables in the
//     module and no C++ runtime shared with it.
//   linked into one binary together with its module (MX_LINKED_IN, the FMU
//     binaries), where both are built alike: a C++ exception that unwinds to
//     the frame.
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "mx/mx_host.h"

namespace {

constexpr std::size_t MESSAGE_CAPACITY = 4096;

// No call memory taken inside the frame yet.
constexpr std::size_t NO_CALLOC = static_cast<std::size_t>(-1);

#if defined(MX_LINKED_IN)
// What an error throws. Only the frame catches it: host code inside a frame
// lets it pass (the step loop catches exceptions outside its frame).
struct ErrorFromCall {};
#endif

struct CallFrame {
#if !defined(MX_LINKED_IN)
    std::jmp_buf jump;
#endif
    CallFrame* outer;
    // The thread's link to its innermost frame, looked up once as the frame
    // opens: in a library opened late a lookup is a call of the loader's
    // (11 instructions), which the compiler would make again after the
    // frame's call.
    CallFrame** link;
    // The mark of the first mxCalloc block its calls took, or NO_CALLOC: taken
    // when the first block is handed out, not at every frame.
    std::size_t callocMark;
};

thread_local CallFrame* currentCall = nullptr;
// The text of the last error on this thread; it lasts until the thread's next
// error, as mexCallEntry promises.
thread_local char* errorText = nullptr;

// What an error returns when even its text cannot be allocated.
char outOfMemoryText[] = "Out of memory.";

void forgetErrorText(char*& text) {
    if (text != nullptr) {
        if (text != outOfMemoryText) {
            std::free(text);
        }
        text = nullptr;
    }
}

[[noreturn]] void endCallWithError(const char* message) {
    CallFrame* frame = currentCall;
    if (frame == nullptr) {
        std::fprintf(stderr, "mexErrMsgTxt outside a module call: %s\n", message);
        std::abort();
    }
    const char* text = message != nullptr ? message : "";
    const std::size_t length = strnlen(text, MESSAGE_CAPACITY - 1);
    char*& kept = errorText;
    forgetErrorText(kept);
    kept = static_cast<char*>(std::malloc(length + 1));
    if (kept != nullptr) {
        std::memcpy(kept, text, length);
        kept[length] = '\0';
    } else {
        kept = outOfMemoryText;
    }
#if defined(MX_LINKED_IN)
    throw ErrorFromCall{};
#else
    std::longjmp(frame->jump, 1);
#endif
}

// An allocation that fails inside a module call ends the call with the message;
// outside any call the handler returns and libmx reports and aborts as before.
void failedAllocation(const char* message) {
    if (currentCall != nullptr) {
        endCallWithError(message);
    }
}

// This thread's text goes with the library when it is unloaded.
struct ErrorTextAtUnload {
    ~ErrorTextAtUnload() { forgetErrorText(errorText); }
} errorTextAtUnload;

// The first block a frame's calls take marks where its call memory begins.
void noteCalloc(std::size_t mark) {
    CallFrame* frame = currentCall;
    if (frame != nullptr && frame->callocMark == NO_CALLOC) {
        frame->callocMark = mark;
    }
}

// Installed when libmex is loaded: one decides per failure whether a call is
// open, the other per block which frame it belongs to.
[[maybe_unused]] const bool handlersInstalled = [] {
    mxhostSetAllocationFailureHandler(failedAllocation);
    mxhostSetCallocObserver(noteCalloc);
    return true;
}();

void releaseCallMemory(CallFrame& frame) {
    if (frame.callocMark != NO_CALLOC) {
        mxhostReleaseCallocSince(frame.callocMark);
        frame.callocMark = NO_CALLOC;
    }
}

void closeFrame(CallFrame& frame) {
    *frame.link = frame.outer;
    releaseCallMemory(frame);
}

// Runs `call` inside a frame of its own. After a long jump back here only the
// frame itself, in memory, is read.
template <typename Call> const char* callInFrame(Call call) {
    CallFrame frame; // the jump buffer is filled by setjmp, the rest here
    frame.link = &currentCall;
    frame.outer = *frame.link;
    frame.callocMark = NO_CALLOC;
    *frame.link = &frame;
#if !defined(MX_LINKED_IN)
    if (setjmp(frame.jump) != 0) {
        closeFrame(frame);
        return errorText;
    }
#endif
    try {
        call();
#if defined(MX_LINKED_IN)
    } catch (const ErrorFromCall&) {
        closeFrame(frame);
        return errorText;
#endif
    } catch (...) {
        // A C++ exception out of the module passes on to the host, with the
        // frame closed behind it as a return would close it.
        closeFrame(frame);
        throw;
    }
    closeFrame(frame);
    return nullptr;
}

} // namespace

extern "C" {

void mexErrMsgTxt(const char* message) {
    endCallWithError(message);
}

const char* mexCallEntry(mexEntryFunction entry, int nlhs, mxArray* plhs[], int nrhs,
                         const mxArray* prhs[]) {
    return callInFrame([=] { entry(nlhs, plhs, nrhs, prhs); });
}

const char* mexCallGuarded(mexGuardedFunction function, void* context) {
    return callInFrame([=] { function(context); });
}

void mexhostReleaseCallMemory(void) {
    if (CallFrame* frame = currentCall; frame != nullptr) {
        releaseCallMemory(*frame);
    }
}

} // extern "C"
