// The FMI 2.0 types and calls as this project declares them, for the FMU
// binary that exports the calls and for importers (the tests) that load it.
#pragma once

#include <cstddef>

extern "C" {

using fmi2Component = void*;
using fmi2ComponentEnvironment = void*;
using fmi2FMUstate = void*;
using fmi2ValueReference = unsigned int;
using fmi2Real = double;
using fmi2Integer = int;
using fmi2Boolean = int;
using fmi2Char = char;
using fmi2String = const fmi2Char*;
using fmi2Byte = char;

// fmi2Boolean is a plain int, not a C++ bool, so these are the int values that cross the C
// interface; a bool converts to them exactly.
inline constexpr fmi2Boolean fmi2True = 1;
inline constexpr fmi2Boolean fmi2False = 0;

// The values count up from 0 and cross the binary interface as bare numbers, so inserting or
// reordering a name would change what a separately built importer reads. fmi2OK to fmi2Fatal are 0
// to 4, the same numbers as FmiStatus in cosim_instance.h; fmi2Pending, 5, has no counterpart
// there.
enum fmi2Status { fmi2OK, fmi2Warning, fmi2Discard, fmi2Error, fmi2Fatal, fmi2Pending };
// The importer passes one of these to the instantiate call to say which interface it wants: 0 for
// Model Exchange, 1 for Co-Simulation.
enum fmi2Type { fmi2ModelExchange, fmi2CoSimulation };
// Selects what a status query asks for, and with it which call of the fmi2GetStatus family fits:
// the step status is an fmi2Status, the pending status a string, the last successful time a real
// and the terminated flag a boolean.
enum fmi2StatusKind { fmi2DoStepStatus, fmi2PendingStatus, fmi2LastSuccessfulTime, fmi2Terminated };

using fmi2CallbackLogger = void (*)(fmi2ComponentEnvironment environment, fmi2String instanceName,
                                    fmi2Status status, fmi2String category, fmi2String message,
                                    ...);
using fmi2CallbackAllocateMemory = void* (*)(std::size_t count, std::size_t size);
using fmi2CallbackFreeMemory = void (*)(void* block);
using fmi2StepFinished = void (*)(fmi2ComponentEnvironment environment, fmi2Status status);

// Filled in by the importer and read by the FMU through a const pointer, so both sides must agree
// on the order and types of the fields. With 8-byte pointers the fields lie at offsets 0, 8, 16,
// 24 and 32, and a swapped pair would call the wrong function without any compile error.
struct fmi2CallbackFunctions {
    // The message is a printf-style format with its values in the variable arguments, so text that
    // may hold a percent sign has to be passed as an argument of "%s" or have the sign doubled.
    fmi2CallbackLogger logger;
    // Takes a count and an element size as calloc does: 10 and 8 ask for 80 bytes. A null result
    // means that the memory could not be had.
    fmi2CallbackAllocateMemory allocateMemory;
    // Takes back blocks that came from allocateMemory; the importer's allocator need not be the
    // FMU's own, so the two must not be mixed with new, delete or free.
    fmi2CallbackFreeMemory freeMemory;
    // Serves steps that return fmi2Pending and finish later; an importer that does not support
    // these may leave it null.
    fmi2StepFinished stepFinished;
    // An opaque pointer of the importer's, handed back unchanged as the first argument of logger
    // and stepFinished so that it can tell whose call it is. The two memory callbacks have no
    // parameter for it.
    fmi2ComponentEnvironment componentEnvironment;
};

// The calls, as function types: the binary defines functions of these types,
// an importer looks them up by name and casts to pointers of them.
using fmi2GetTypesPlatformTYPE = const char*();
using fmi2GetVersionTYPE = const char*();
using fmi2SetDebugLoggingTYPE = fmi2Status(fmi2Component, fmi2Boolean, std::size_t,
                                           const fmi2String[]);
using fmi2InstantiateTYPE = fmi2Component(fmi2String, fmi2Type, fmi2String, fmi2String,
                                          const fmi2CallbackFunctions*, fmi2Boolean, fmi2Boolean);
using fmi2FreeInstanceTYPE = void(fmi2Component);
using fmi2SetupExperimentTYPE = fmi2Status(fmi2Component, fmi2Boolean, fmi2Real, fmi2Real,
                                           fmi2Boolean, fmi2Real);
using fmi2EnterInitializationModeTYPE = fmi2Status(fmi2Component);
using fmi2ExitInitializationModeTYPE = fmi2Status(fmi2Component);
using fmi2TerminateTYPE = fmi2Status(fmi2Component);
using fmi2ResetTYPE = fmi2Status(fmi2Component);
using fmi2GetRealTYPE = fmi2Status(fmi2Component, const fmi2ValueReference[], std::size_t,
                                   fmi2Real[]);
using fmi2GetIntegerTYPE = fmi2Status(fmi2Component, const fmi2ValueReference[], std::size_t,
                                      fmi2Integer[]);
using fmi2GetBooleanTYPE = fmi2Status(fmi2Component, const fmi2ValueReference[], std::size_t,
                                      fmi2Boolean[]);
using fmi2GetStringTYPE = fmi2Status(fmi2Component, const fmi2ValueReference[], std::size_t,
                                     fmi2String[]);
using fmi2SetRealTYPE = fmi2Status(fmi2Component, const fmi2ValueReference[], std::size_t,
                                   const fmi2Real[]);
using fmi2SetIntegerTYPE = fmi2Status(fmi2Component, const fmi2ValueReference[], std::size_t,
                                      const fmi2Integer[]);
using fmi2SetBooleanTYPE = fmi2Status(fmi2Component, const fmi2ValueReference[], std::size_t,
                                      const fmi2Boolean[]);
using fmi2SetStringTYPE = fmi2Status(fmi2Component, const fmi2ValueReference[], std::size_t,
                                     const fmi2String[]);
using fmi2GetFMUstateTYPE = fmi2Status(fmi2Component, fmi2FMUstate*);
using fmi2SetFMUstateTYPE = fmi2Status(fmi2Component, fmi2FMUstate);
using fmi2FreeFMUstateTYPE = fmi2Status(fmi2Component, fmi2FMUstate*);
using fmi2SerializedFMUstateSizeTYPE = fmi2Status(fmi2Component, fmi2FMUstate, std::size_t*);
using fmi2SerializeFMUstateTYPE = fmi2Status(fmi2Component, fmi2FMUstate, fmi2Byte[], std::size_t);
using fmi2DeSerializeFMUstateTYPE = fmi2Status(fmi2Component, const fmi2Byte[], std::size_t,
                                               fmi2FMUstate*);
using fmi2GetDirectionalDerivativeTYPE = fmi2Status(fmi2Component, const fmi2ValueReference[],
                                                    std::size_t, const fmi2ValueReference[],
                                                    std::size_t, const fmi2Real[], fmi2Real[]);
using fmi2SetRealInputDerivativesTYPE = fmi2Status(fmi2Component, const fmi2ValueReference[],
                                                   std::size_t, const fmi2Integer[],
                                                   const fmi2Real[]);
using fmi2GetRealOutputDerivativesTYPE = fmi2Status(fmi2Component, const fmi2ValueReference[],
                                                    std::size_t, const fmi2Integer[], fmi2Real[]);
using fmi2DoStepTYPE = fmi2Status(fmi2Component, fmi2Real, fmi2Real, fmi2Boolean);
using fmi2CancelStepTYPE = fmi2Status(fmi2Component);
using fmi2GetStatusTYPE = fmi2Status(fmi2Component, fmi2StatusKind, fmi2Status*);
using fmi2GetRealStatusTYPE = fmi2Status(fmi2Component, fmi2StatusKind, fmi2Real*);
using fmi2GetIntegerStatusTYPE = fmi2Status(fmi2Component, fmi2StatusKind, fmi2Integer*);
using fmi2GetBooleanStatusTYPE = fmi2Status(fmi2Component, fmi2StatusKind, fmi2Boolean*);
using fmi2GetStringStatusTYPE = fmi2Status(fmi2Component, fmi2StatusKind, fmi2String*);

} // extern "C"
