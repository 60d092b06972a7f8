// libmex: calling a module's entry and ending it when the module raises.
//
// Every call into a module runs inside a frame that holds what a raise returns
// to and, once the call allocates, the mxCalloc mark to release back to.
// Method calls are made millions of times a run, so the frame costs little:
// it is not zero-filled, its thread-local link is reached once per frame and
// without a TLS lookup call, the mark is taken by mxCalloc (through an
// observer installed once), and the text of the last raise is freed by the
// next raise rather than at every call.
//
// How a raise leaves the module's code depends on how the library is built.
// As libmex, beside modules built by anyone, a raise jumps back to the frame's
// jump point: a jump needs no unwind tables in the module and no C++ runtime
// shared with it. Linked into a binary together with its module (MX_LINKED_IN,
// the FMU binaries), the module is built with the library, so a raise is
// thrown and unwinds to the frame: a frame then costs no jump point, and the
// function that opens it saves only the registers it uses (measured, an FMU
// step of one internal step: 11 instructions fewer and 3 to 5 % of its time).
// Windows builds jump in both cases, as their tests under Wine have it; the
// figures are Linux's.
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "mx/mx_host.h"

namespace {

constexpr std::size_t MESSAGE_CAPACITY = 4096;

// The jump point of a frame. GCC's and Clang's own jump point keeps the frame
// and stack pointers and the resume address, and the function that sets it
// saves the registers it must keep; glibc's setjmp adds a call, its own
// register save, pointer mangling and the signal-mask test. Measured per
// frame (callgrind, an FMU step of one internal step): 41 instructions for
// the guarded call with glibc's setjmp, 23 with this one. It is reached only
// by a jump from a function the frame's call made, never from the one that
// set it.
// Windows builds keep the C library's, and so do builds under the address
// sanitizer, whose longjmp clears the stack the jump leaves.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MEX_SANITIZED_STACK
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define MEX_SANITIZED_STACK
#endif
#if defined(MX_LINKED_IN) && !defined(_WIN32)
#define MEX_RAISE_UNWINDS
// What a raise throws. Only the frame catches it: host code inside a frame
// lets it pass (the step loop's runner catches exceptions outside its frame).
struct RaisedFromCall {};
#elif defined(__GNUC__) && !defined(_WIN32) && !defined(MEX_SANITIZED_STACK)
struct JumpPoint {
    void* words[5];
};
#define MEX_SET_JUMP(point) __builtin_setjmp((point).words)
#define MEX_LONG_JUMP(point) __builtin_longjmp((point).words, 1)
#else
struct JumpPoint {
    std::jmp_buf buffer;
};
#define MEX_SET_JUMP(point) setjmp((point).buffer)
#define MEX_LONG_JUMP(point) std::longjmp((point).buffer, 1)
#endif

// No call memory taken inside the frame yet.
constexpr std::size_t NO_CALLOC = static_cast<std::size_t>(-1);

struct CallFrame {
#if !defined(MEX_RAISE_UNWINDS)
    JumpPoint jump;
#endif
    CallFrame* outer;
    // The thread's link to its innermost frame, looked up once as the frame
    // opens and closed through here: a second lookup is a call of its own.
    CallFrame** link;
    // The mark of the first mxCalloc block its calls took, or NO_CALLOC: taken
    // when the first block is handed out, not at every frame.
    std::size_t callocMark;
};

// libmex is linked by the host program, never opened late, so its thread-local
// data lives in the static TLS block and initial-exec access is valid. Compiled
// into a library that is opened late (MX_LINKED_IN), it takes the general model,
// through TLS descriptors where the build has them (see CMakeLists.txt): the
// loader then puts a small thread-local block into its static TLS room, and
// reaching it costs a load. So the thread-local data is two pointers; the text
// of a raise lives on the heap.
#if defined(MX_LINKED_IN)
#define MEX_TLS_MODEL
#else
#define MEX_TLS_MODEL __attribute__((tls_model("initial-exec")))
#endif
thread_local CallFrame* currentCall MEX_TLS_MODEL = nullptr;
// The text the last raise on this thread returned; it lasts until the thread's
// next raise, as mexCallEntry promises.
thread_local char* raisedText MEX_TLS_MODEL = nullptr;

// What a raise returns when even its text cannot be allocated.
char outOfMemoryText[] = "Out of memory.";

void forgetRaisedText(char*& text) {
    if (text != nullptr) [[unlikely]] {
        if (text != outOfMemoryText) {
            std::free(text);
        }
        text = nullptr;
    }
}

[[noreturn]] void raiseFromCall(const char* message) {
    CallFrame* frame = currentCall;
    if (frame == nullptr) {
        std::fprintf(stderr, "mexErrMsgTxt outside a module call: %s\n", message);
        std::abort();
    }
    const char* text = message != nullptr ? message : "";
    const std::size_t length = strnlen(text, MESSAGE_CAPACITY - 1);
    char*& kept = raisedText;
    forgetRaisedText(kept);
    kept = static_cast<char*>(std::malloc(length + 1));
    if (kept != nullptr) {
        std::memcpy(kept, text, length);
        kept[length] = '\0';
    } else {
        kept = outOfMemoryText;
    }
#if defined(MEX_RAISE_UNWINDS)
    throw RaisedFromCall{};
#else
    MEX_LONG_JUMP(frame->jump);
#endif
}

// An allocation that fails inside a module call ends the call with the message;
// outside any call the handler returns and libmx reports and aborts as before.
void raiseOutOfMemory(const char* message) {
    if (currentCall != nullptr) {
        raiseFromCall(message);
    }
}

// This thread's text goes with the library when it is unloaded.
struct RaisedTextAtUnload {
    ~RaisedTextAtUnload() { forgetRaisedText(raisedText); }
} raisedTextAtUnload;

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
    mxhostSetAllocationFailureHandler(raiseOutOfMemory);
    mxhostSetCallocObserver(noteCalloc);
    return true;
}();

void releaseCallMemory(CallFrame& frame) {
    if (frame.callocMark != NO_CALLOC) [[unlikely]] {
        mxhostReleaseCallocSince(frame.callocMark);
        frame.callocMark = NO_CALLOC;
    }
}

void closeFrame(CallFrame& frame) {
    currentCall = frame.outer;
    releaseCallMemory(frame);
}

// Runs `call` inside a frame of its own. A jump point is set here, in the
// function that opens the frame, so that a frame saves the registers it must
// keep once. After a raise returns here only the frame itself, in memory, is
// read: no local that lives in a register across the jump is read after it.
template <typename Call> const char* callInFrame(Call call) {
    CallFrame frame; // a jump buffer is filled by setjmp, the rest here
    frame.link = &currentCall;
    frame.outer = *frame.link;
    frame.callocMark = NO_CALLOC;
    *frame.link = &frame;
#if !defined(MEX_RAISE_UNWINDS)
    if (MEX_SET_JUMP(frame.jump) != 0) {
        closeFrame(frame);
        return raisedText;
    }
#endif
    try {
        call();
#if defined(MEX_RAISE_UNWINDS)
    } catch (const RaisedFromCall&) {
        closeFrame(frame);
        return raisedText;
#endif
    } catch (...) {
        // A C++ exception out of the module passes on to the host, with the
        // frame closed behind it as a return would close it.
        closeFrame(frame);
        throw;
    }
    *frame.link = frame.outer;
    releaseCallMemory(frame);
    return nullptr;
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

void mexhostReleaseCallMemory(void) {
    if (CallFrame* frame = currentCall; frame != nullptr) {
        releaseCallMemory(*frame);
    }
}

} // extern "C"
