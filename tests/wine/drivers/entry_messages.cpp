// Calls a loaded module's entry with the command-line arguments it must refuse,
// and starts a host record with a step size it must refuse, and prints what each
// call ended with (through mexErrMsgTxt) or reported, one case per line. The tests run it on the Linux
// module and, under Wine, on the Windows one: a message has to cross from the
// module into libmex and back out to the host in both.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <new>
#include <optional>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#endif

#include "mx/mx_host.h"
#include "sim/host_block.h"
#include "sim/module.h"

namespace {

// Right-hand arguments of one call; the arrays live as long as the call.
class Arguments {
  public:
    Arguments() = default;
    Arguments(const Arguments&) = delete;
    Arguments& operator=(const Arguments&) = delete;
    ~Arguments() {
        for (mxArray* array : owned_) {
            mxDestroyArray(array);
        }
    }
    Arguments& add(mxArray* array) {
        owned_.push_back(array);
        return *this;
    }
    Arguments& empty() { return add(mxCreateDoubleMatrix(0, 0, mxREAL)); }
    const mxArray** data() {
        view_.assign(owned_.begin(), owned_.end());
        return view_.data();
    }
    int count() const { return static_cast<int>(owned_.size()); }

  private:
    std::vector<mxArray*> owned_;
    std::vector<const mxArray*> view_;
};

mxArray* complexScalar() {
    mxArray* array = mxCreateDoubleMatrix(1, 1, mxCOMPLEX);
    *mxGetPi(array) = 1.0;
    return array;
}

mxArray* twoElements() {
    return mxCreateDoubleMatrix(1, 2, mxREAL);
}

void report(const char* name, const std::optional<std::string>& message) {
    std::printf("%s: %s\n", name, message ? message->c_str() : "(no message)");
}

// t, x, u and FLAG, with `flag` made by the caller.
void callWithFlag(const Module& module, const char* name, mxArray* flag, int nlhs = 1) {
    Arguments rhs;
    rhs.empty().empty().empty().add(flag);
    mxArray* lhs[2] = {nullptr, nullptr};
    report(name, module.call(nlhs, lhs, rhs.count(), rhs.data()));
    mxDestroyArray(lhs[0]);
}

void commandLineCases(const Module& module) {
    {
        Arguments rhs;
        rhs.empty().empty().empty();
        mxArray* lhs[2] = {nullptr, nullptr};
        report("three right-hand and two left-hand arguments",
               module.call(2, lhs, rhs.count(), rhs.data()));
        mxDestroyArray(lhs[0]);
    }
    callWithFlag(module, "two left-hand arguments", mxCreateDoubleScalar(0.0), 2);
    callWithFlag(module, "FLAG 0.5", mxCreateDoubleScalar(0.5));
    callWithFlag(module, "FLAG NaN", mxCreateDoubleScalar(std::nan("")));
    callWithFlag(module, "FLAG 3e9", mxCreateDoubleScalar(3e9));
    callWithFlag(module, "FLAG with two elements", twoElements());
    callWithFlag(module, "complex FLAG", complexScalar());
    callWithFlag(module, "FLAG that is not numeric", mxCreateString("a"));
    callWithFlag(module, "FLAG 1", mxCreateDoubleScalar(1.0));
    callWithFlag(module, "FLAG -0", mxCreateDoubleScalar(-0.0));
}

// Memory at the top of the address space: above 2^31 for a 32-bit program
// that is large-address aware (this one is), as a real host's record may lie.
void* topMemory(std::size_t size) {
#if defined(_WIN32)
    return VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT | MEM_TOP_DOWN, PAGE_READWRITE);
#else
    void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return memory == MAP_FAILED ? nullptr : memory;
#endif
}

void freeTopMemory(void* memory, std::size_t size) {
#if defined(_WIN32)
    (void)size;
    VirtualFree(memory, 0, MEM_RELEASE);
#else
    munmap(memory, size);
#endif
}

// A host record above 2^31 still takes the host path, which the name check
// shows: the stand-alone path would give no error.
void highRecordCase(const Module& module) {
    const char* name = "host record above 2^31 named Other_sf";
    void* memory = topMemory(sizeof(HostBlock));
    if (memory == nullptr || reinterpret_cast<std::uintptr_t>(memory) <= 0x80000000u) {
        report(name, std::string("(no memory above 2^31)"));
        if (memory != nullptr) {
            freeTopMemory(memory, sizeof(HostBlock));
        }
        return;
    }
    auto* block = new (memory) HostBlock(module, "Other_sf");
    report(name, block->firstCall());
    block->~HostBlock();
    freeTopMemory(memory, sizeof(HostBlock));
}

void hostRecordCases(const Module& module) {
    {
        HostBlock block(module, "Other_sf");
        report("host record named Other_sf", block.firstCall());
    }
    highRecordCase(module);
    {
        HostBlock block(module, std::string(300, 'n'));
        report("host record with a 300-character name", block.firstCall());
    }
    {
        HostBlock block(module, "Zavik_sf");
        std::optional<std::string> problem = block.firstCall();
        if (!problem) {
            problem = block.allocate();
        }
        if (problem) {
            report("host record named Zavik_sf", problem);
            return;
        }
        block.runInfo().fixedStepSize = 0.002;
        block.callFlag(FLAG_INITIALIZE_SAMPLE_TIMES);
        block.callFlag(FLAG_START);
        const char* status = block.errorStatus();
        report("start with fixed step 0.002",
               status != nullptr ? std::optional<std::string>(status) : std::nullopt);
        block.callFlag(FLAG_TERMINATE);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: entry_messages MODULE\n");
        return 2;
    }
    try {
        const Module module(argv[1]);
        commandLineCases(module);
        hostRecordCases(module);
    } catch (const ModuleLoadError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
    return 0;
}
