// fmu_run 2|3 BINARY TOKEN OUT.csv: runs an FMU binary of the block as an
// importer would, under a unit step from 0 to 2 s in communication steps of
// 0.001 s, saving the FMU state at 1 s, going on to 2 s, restoring it and going
// on again. Writes every output (time,y,x0,x1, shortest round-trip doubles)
// and the serialized state as hex, so that the Linux and Windows binaries can
// be compared byte for byte.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fmu/fmi2_declarations.h"
#include "fmu/fmi3_declarations.h"
#include "platform/dynamic_library.h"

namespace {

// The variable arguments are not expanded: message goes out as received, so any printf-style
// placeholder in it appears literally.
void logger2(fmi2ComponentEnvironment, fmi2String, fmi2Status, fmi2String category,
             fmi2String message, ...) {
    std::fprintf(stderr, "[%s] %s\n", category, message);
}

void logger3(fmi3InstanceEnvironment, fmi3Status, fmi3String category, fmi3String message) {
    std::fprintf(stderr, "[%s] %s\n", category, message);
}

// std::to_chars without a precision gives the shortest digits that read back as the same double,
// so 0.1 becomes "0.1" and values with different bits do not merge through rounding. It writes no
// terminating null, hence the string built from the pointer range. The longest such text for a
// double has 24 characters, so 32 are enough.
std::string text(double value) {
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

// The calls the run makes, the same for both versions.
struct Calls {
    virtual ~Calls() = default;
    virtual bool doStep(double t, double h) = 0;
    virtual bool get(std::uint32_t vr, double& value) = 0;
    virtual bool save() = 0;
    virtual bool restore() = 0;
    virtual std::vector<std::uint8_t> serialized() = 0;
};

// F is a function type, not a pointer type. The compiler cannot check the cast, so the type and
// the name given at each use must belong to the same FMI function.
template <class F> F* call(const DynamicLibrary& library, const char* name) {
    return reinterpret_cast<F*>(library.symbol(name));
}

// Holds the library by reference, so the library must outlive this object, whose destructor still
// calls into it.
struct Calls2 final : Calls {
    const DynamicLibrary& lib;
    // A member and not a local of the constructor, because the FMU is handed its address and may
    // use it as long as the instance exists.
    fmi2CallbackFunctions callbacks{logger2, nullptr, nullptr, nullptr, nullptr};
    fmi2Component c = nullptr;
    fmi2FMUstate state = nullptr;
    Calls2(const DynamicLibrary& library, const char* token) : lib(library) {
        c = call<fmi2InstantiateTYPE>(lib, "fmi2Instantiate")("run", fmi2CoSimulation, token, "",
                                                              &callbacks, fmi2False, fmi2False);
    }
    // The order is the one FMI 2.0 prescribes, and && stops at the first call that fails. Only
    // status 0 (OK) passes, so a warning also ends the run. The input is set to 1 before
    // initialization ends, so the step is already present at time 0.
    bool begin() {
        const fmi2ValueReference u = 1;
        const double one = 1.0;
        return c != nullptr &&
               call<fmi2SetupExperimentTYPE>(lib, "fmi2SetupExperiment")(c, fmi2False, 0.0, 0.0,
                                                                         fmi2False, 0.0) == 0 &&
               call<fmi2EnterInitializationModeTYPE>(lib, "fmi2EnterInitializationMode")(c) == 0 &&
               call<fmi2SetRealTYPE>(lib, "fmi2SetReal")(c, &u, 1, &one) == 0 &&
               call<fmi2ExitInitializationModeTYPE>(lib, "fmi2ExitInitializationMode")(c) == 0;
    }
    // The saved state belongs to the instance, so it is freed first. When the run ends before
    // save(), state is still null, which FMI defines as nothing to free.
    ~Calls2() override {
        if (c != nullptr) {
            call<fmi2FreeFMUstateTYPE>(lib, "fmi2FreeFMUstate")(c, &state);
            call<fmi2TerminateTYPE>(lib, "fmi2Terminate")(c);
            call<fmi2FreeInstanceTYPE>(lib, "fmi2FreeInstance")(c);
        }
    }
    bool doStep(double t, double h) override {
        return call<fmi2DoStepTYPE>(lib, "fmi2DoStep")(c, t, h, fmi2True) == 0;
    }
    bool get(std::uint32_t vr, double& value) override {
        return call<fmi2GetRealTYPE>(lib, "fmi2GetReal")(c, &vr, 1, &value) == 0;
    }
    // Passing a null state asks the FMU to allocate one; restore(), serialized() and the
    // destructor then use that same state.
    bool save() override {
        return call<fmi2GetFMUstateTYPE>(lib, "fmi2GetFMUstate")(c, &state) == 0;
    }
    bool restore() override {
        return call<fmi2SetFMUstateTYPE>(lib, "fmi2SetFMUstate")(c, state) == 0;
    }
    // Asks for the size first, then fills a buffer of that length. The bytes are those of the
    // state kept by save(), not of the instance's current state.
    std::vector<std::uint8_t> serialized() override {
        std::size_t size = 0;
        call<fmi2SerializedFMUstateSizeTYPE>(lib, "fmi2SerializedFMUstateSize")(c, state, &size);
        std::vector<std::uint8_t> bytes(size);
        call<fmi2SerializeFMUstateTYPE>(lib, "fmi2SerializeFMUstate")(
            c, state, reinterpret_cast<fmi2Byte*>(bytes.data()), size);
        return bytes;
    }
};

struct Calls3 final : Calls {
    const DynamicLibrary& lib;
    fmi3Instance c = nullptr;
    fmi3FMUState state = nullptr;
    Calls3(const DynamicLibrary& library, const char* token) : lib(library) {
        // Event mode and early return are both declined here, so doStep() has no events to handle
        // and no shortened steps to resume.
        c = call<fmi3InstantiateCoSimulationTYPE>(lib, "fmi3InstantiateCoSimulation")(
            "run", token, "", false, false, false, false, nullptr, 0, nullptr, logger3, nullptr);
    }
    // FMI 3.0 takes the start time when entering initialization mode, so there is no separate
    // experiment setup as in Calls2. The last argument of the setter is the number of values, here
    // one for the one reference.
    bool begin() {
        const fmi3ValueReference u = 1;
        const double one = 1.0;
        return c != nullptr &&
               call<fmi3EnterInitializationModeTYPE>(lib, "fmi3EnterInitializationMode")(
                   c, false, 0.0, 0.0, false, 0.0) == 0 &&
               call<fmi3SetTYPE<double>>(lib, "fmi3SetFloat64")(c, &u, 1, &one, 1) == 0 &&
               call<fmi3InstanceCallTYPE>(lib, "fmi3ExitInitializationMode")(c) == 0;
    }
    ~Calls3() override {
        if (c != nullptr) {
            call<fmi3FreeFMUStateTYPE>(lib, "fmi3FreeFMUState")(c, &state);
            call<fmi3InstanceCallTYPE>(lib, "fmi3Terminate")(c);
            call<fmi3FreeInstanceTYPE>(lib, "fmi3FreeInstance")(c);
        }
    }
    bool doStep(double t, double h) override {
        bool event = false, terminate = false, early = false;
        double last = 0.0;
        return call<fmi3DoStepTYPE>(lib, "fmi3DoStep")(c, t, h, true, &event, &terminate, &early,
                                                       &last) == 0;
    }
    bool get(std::uint32_t vr, double& value) override {
        return call<fmi3GetTYPE<double>>(lib, "fmi3GetFloat64")(c, &vr, 1, &value, 1) == 0;
    }
    bool save() override {
        return call<fmi3GetFMUStateTYPE>(lib, "fmi3GetFMUState")(c, &state) == 0;
    }
    bool restore() override {
        return call<fmi3SetFMUStateTYPE>(lib, "fmi3SetFMUState")(c, state) == 0;
    }
    std::vector<std::uint8_t> serialized() override {
        std::size_t size = 0;
        call<fmi3SerializedFMUStateSizeTYPE>(lib, "fmi3SerializedFMUStateSize")(c, state, &size);
        std::vector<std::uint8_t> bytes(size);
        call<fmi3SerializeFMUStateTYPE>(lib, "fmi3SerializeFMUState")(c, state, bytes.data(), size);
        return bytes;
    }
};

// Steps from n = first to last (communication points n * 0.001), writing each sample.
bool steps(Calls& calls, int first, int last, std::FILE* out) {
    constexpr double H = 0.001;
    for (int n = first; n < last; ++n) {
        const double t = n * H;
        // Both ends come from the integer n, so no rounding error builds up and a repeated step
        // gets identical arguments. The step size is the difference of the two points, not H, so
        // that t plus the step lands exactly on next.
        const double next = (n + 1) * H;
        if (!calls.doStep(t, next - t)) {
            return false;
        }
        std::string line;
        // The order of the references fixes the column order: time, y, x0, x1.
        for (std::uint32_t vr : {0u, 2u, 3u, 4u}) {
            double value = 0.0;
            if (vr == 0) {
                value = next; // FMI 2.0 has no time variable: the communication point
            } else if (!calls.get(vr, value)) {
                return false;
            }
            if (!line.empty()) {
                line += ',';
            }
            line += text(value);
        }
        std::fprintf(out, "%s\n", line.c_str());
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5 || (std::string(argv[1]) != "2" && std::string(argv[1]) != "3")) {
        std::fprintf(stderr, "usage: fmu_run 2|3 BINARY TOKEN OUT.csv\n");
        return 2;
    }
    DynamicLibrary library;
    std::string reason;
    if (!library.open(argv[2], reason)) {
        std::fprintf(stderr, "fmu_run: cannot load %s: %s\n", argv[2], reason.c_str());
        return 1;
    }
    // Binary mode keeps "\n" as one byte on Windows, where text mode would write "\r\n" and make
    // the files differ.
    std::FILE* out = std::fopen(argv[4], "wb");
    if (out == nullptr) {
        std::fprintf(stderr, "fmu_run: cannot write %s\n", argv[4]);
        return 1;
    }
    bool ok = false;
    // Generic because begin() is not part of Calls; the parameter has to be the concrete type.
    auto runWith = [&](auto& calls) {
        if (!calls.begin()) {
            return false;
        }
        // The second half runs twice from the same saved state, so a complete file has 3000 rows,
        // and the times 1.001 to 2 occur in two blocks.
        if (!steps(calls, 0, 1000, out) || !calls.save() || !steps(calls, 1000, 2000, out) ||
            !calls.restore() || !steps(calls, 1000, 2000, out)) {
            return false;
        }
        std::string hex;
        for (const std::uint8_t byte : calls.serialized()) {
            // Two digits and the terminating null; the zero padding keeps every byte at two
            // characters, so 10 gives "0a".
            char two[3];
            std::snprintf(two, sizeof two, "%02x", byte);
            hex += two;
        }
        std::fprintf(out, "state %s\n", hex.c_str());
        return true;
    };
    if (argv[1][0] == '2') {
        // The inner scope destroys the instance before the file is closed and while the library
        // still exists.
        Calls2 calls(library, argv[3]);
        ok = runWith(calls);
    } else {
        Calls3 calls(library, argv[3]);
        ok = runWith(calls);
    }
    std::fclose(out);
    // The output file is left in place after a failure, holding the rows written up to then, so
    // the exit code tells whether it is complete.
    if (!ok) {
        std::fprintf(stderr, "fmu_run: the run failed\n");
        return 1;
    }
    return 0;
}
