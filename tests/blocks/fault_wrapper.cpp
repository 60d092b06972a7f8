// Test module that wraps the real one and misbehaves in one method call: it
// forwards every call to the real module's entry, except the method call with
// the chosen flag, which faults instead.
//   FAULT_FLAG  the method flag whose call faults (default: none); 0 for the
//               command-line call
//   FAULT_CALL  how many calls with that flag run normally before one faults
//               (default 0: the first faults)
//   FAULT_KIND  segfault, hang, exit0, abort, throw, stack-overflow; mex-error
//               (ends the call with FAULT_TEXT through mexErrMsgTxt); a floating-point change:
//               round-up, unmask-invalid, flush-to-zero, denormals-are-zero (the call then goes on
//               to the real module); nan-size (the command-line call returns NaN in its first
//               slot); fork-helper (starts a helper process that lives on, holding every descriptor
//               it inherited, and writes its number to the file HELPER_PIDS; POSIX only), daemon
//               (the same helper after setsid and a second fork, out of the caller's process group;
//               POSIX only) and print (writes a line to standard output), after which the call goes
//               on; several kinds separated by commas, in this order for the first two.
// It is named like the real module, because a host names the block after the
// file, and finds the real one at the path it was built with (on Windows: in
// the folder above its own).
#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <xmmintrin.h>

#include "host_library.h"

#if defined(_WIN32)
#define ZAVIK_TEST_EXPORT // the export table comes from the module's .def file
#else
#define ZAVIK_TEST_EXPORT __attribute__((visibility("default")))
#endif

namespace {

using Entry = void (*)(int, mxArray*[], int, const mxArray*[]);

#if defined(_WIN32)
Entry loadRealEntry() {
    HMODULE self = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                           GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&loadRealEntry), &self);
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(self, path, MAX_PATH);
    std::string file(path, length);
    file = file.substr(0, file.find_last_of("\\/")); // its folder
    file = file.substr(0, file.find_last_of("\\/")) +
           (sizeof(void*) == 8 ? "\\Zavik_sf.mexw64" : "\\Zavik_sf.mexw32");
    HMODULE real = LoadLibraryA(file.c_str());
    if (real == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(real, "mexFunction")));
}
#else
Entry loadRealEntry() {
    void* library = dlopen(REAL_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    return library != nullptr ? reinterpret_cast<Entry>(dlsym(library, "mexFunction")) : nullptr;
}
#endif

Entry realEntry() {
    static const Entry entry = loadRealEntry();
    return entry;
}

bool kindIs(const char* kind) {
    const char* chosen = std::getenv("FAULT_KIND");
    if (chosen == nullptr) {
        return false;
    }
    const std::string list = std::string(",") + chosen + ",";
    return list.find(std::string(",") + kind + ",") != std::string::npos;
}

// A helper that outlives the call, as a module that starts a server would;
// as a daemon, in a session of its own, which no kill of the caller's process
// group reaches.
void startHelper(bool daemon) {
#if !defined(_WIN32)
    if (fork() == 0) {
        if (daemon) {
            setsid();
            if (fork() != 0) {
                _exit(0);
            }
        }
        if (const char* file = std::getenv("HELPER_PIDS")) {
            if (std::FILE* out = std::fopen(file, "a")) {
                std::fprintf(out, "%d\n", static_cast<int>(getpid()));
                std::fclose(out);
            }
        }
        sleep(30);
        _exit(0);
    }
#else
    (void)daemon;
#endif
}

// Deep enough to run past any stack; the buffer keeps each frame from being
// folded into a loop, the bound (never reached) keeps the compiler quiet.
volatile int depthBound = 1 << 30;

__attribute__((noinline)) int recurse(int depth) {
    volatile char frame[4096];
    frame[0] = static_cast<char>(depth);
    return depth < depthBound ? recurse(depth + 1) + frame[0] : 0;
}

// Faults as chosen; returns only for the floating-point changes, a helper
// and a printed line.
void fault(std::int32_t flag) {
    if (kindIs("fork-helper") || kindIs("daemon")) {
        startHelper(kindIs("daemon"));
    }
    if (kindIs("print")) {
        std::puts("noise from the module");
        std::fflush(stdout);
    }
    if (kindIs("segfault")) {
        // An unmapped address that is not null, which a sanitizer would report
        // before the fault.
        volatile std::uintptr_t unmapped = 64;
        *reinterpret_cast<volatile int*>(unmapped) = flag;
    } else if (kindIs("hang")) {
        for (volatile bool forever = true; forever;) {
        }
    } else if (kindIs("exit0")) {
        std::exit(0);
    } else if (kindIs("abort")) {
        std::abort();
    } else if (kindIs("throw")) {
        throw std::runtime_error("fault wrapper: thrown from flag " + std::to_string(flag));
    } else if (kindIs("stack-overflow")) {
        recurse(flag);
    } else if (kindIs("mex-error")) {
        const char* text = std::getenv("FAULT_TEXT");
        mexErrMsgTxt(text != nullptr ? text : "");
    } else if (kindIs("round-up")) {
        std::fesetround(FE_UPWARD);
    } else if (kindIs("unmask-invalid")) {
        _mm_setcsr(_mm_getcsr() & ~_MM_MASK_INVALID);
    } else if (kindIs("flush-to-zero")) {
        _mm_setcsr(_mm_getcsr() | _MM_FLUSH_ZERO_ON);
    } else if (kindIs("denormals-are-zero")) {
        _mm_setcsr(_mm_getcsr() | 0x0040);
    }
}

} // namespace

extern "C" ZAVIK_TEST_EXPORT void mexFunction(int nlhs, mxArray* plhs[], int nrhs,
                                              const mxArray* prhs[]) {
    const char* chosen = std::getenv("FAULT_FLAG");
    const std::int32_t flag = nlhs < 0 ? static_cast<std::int32_t>(mxGetPr(prhs[3])[0]) : 0;
    static int calls = 0; // of the chosen flag, before this one
    const char* after = std::getenv("FAULT_CALL");
    const bool faults = chosen != nullptr && flag == std::atoi(chosen) &&
                        calls++ >= (after != nullptr ? std::atoi(after) : 0);
    // An error at terminate comes after the real terminate, which frees the
    // block's storage: the error is the report, not a leak.
    if (faults && flag == 107 && kindIs("mex-error")) {
        realEntry()(nlhs, plhs, nrhs, prhs);
        fault(flag);
        return;
    }
    if (faults) {
        fault(flag);
    }
    realEntry()(nlhs, plhs, nrhs, prhs);
    if (faults && kindIs("nan-size") && nlhs >= 0) {
        mxGetPr(plhs[0])[0] = std::nan("");
    }
}
