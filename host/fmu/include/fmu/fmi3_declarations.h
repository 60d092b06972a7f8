// The FMI 3.0 types and calls as this project declares them, for the FMU
// binary that exports the calls and for importers (the tests) that load it.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

using fmi3Instance = void*;
using fmi3InstanceEnvironment = void*;
using fmi3FMUState = void*;
using fmi3ValueReference = std::uint32_t;
using fmi3Float32 = float;
using fmi3Float64 = double;
using fmi3Int8 = std::int8_t;
using fmi3UInt8 = std::uint8_t;
using fmi3Int16 = std::int16_t;
using fmi3UInt16 = std::uint16_t;
using fmi3Int32 = std::int32_t;
using fmi3UInt32 = std::uint32_t;
using fmi3Int64 = std::int64_t;
using fmi3UInt64 = std::uint64_t;
using fmi3Boolean = bool;
using fmi3Char = char;
using fmi3String = const fmi3Char*;
using fmi3Byte = std::uint8_t;
using fmi3Binary = const fmi3Byte*;
using fmi3Clock = bool;

// The values count up from 0 in this order, so fmi3OK is 0, fmi3Discard 2 and fmi3Fatal 4. They
// cross between two binaries built apart, as call results and as the status given to the log
// callback, which makes the order part of the interface. With a name inserted after fmi3OK, the
// FMU's fmi3Discard would become 3, which an importer built with the old list reads as fmi3Error.
enum fmi3Status { fmi3OK, fmi3Warning, fmi3Discard, fmi3Error, fmi3Fatal };
enum fmi3DependencyKind {
    fmi3Independent,
    fmi3Constant,
    fmi3Fixed,
    fmi3Tunable,
    fmi3Discrete,
    fmi3Dependent
};
// Goes with a clock's interval and tells the importer what to do with it. At 0 there is no
// interval to use yet, at 1 the one reported before still holds, and 2 announces a new one. A
// qualifier filled with zeros therefore reads as not yet known.
enum fmi3IntervalQualifier { fmi3IntervalNotYetKnown, fmi3IntervalUnchanged, fmi3IntervalChanged };

using fmi3LogMessageCallback = void (*)(fmi3InstanceEnvironment environment, fmi3Status status,
                                        fmi3String category, fmi3String message);
using fmi3IntermediateUpdateCallback = void (*)(
    fmi3InstanceEnvironment environment, fmi3Float64 intermediateUpdateTime,
    fmi3Boolean intermediateVariableSetRequested, fmi3Boolean intermediateVariableGetAllowed,
    fmi3Boolean intermediateStepFinished, fmi3Boolean canReturnEarly,
    fmi3Boolean* earlyReturnRequested, fmi3Float64* earlyReturnTime);
using fmi3ClockUpdateCallback = void (*)(fmi3InstanceEnvironment environment);
using fmi3LockPreemptionCallback = void (*)();
using fmi3UnlockPreemptionCallback = void (*)();

using VR = const fmi3ValueReference*; // shorthand for the argument lists below

// The calls, as function types: the binary defines functions of these types,
// an importer looks them up by name and casts to pointers of them.
using fmi3GetVersionTYPE = const char*();
using fmi3SetDebugLoggingTYPE = fmi3Status(fmi3Instance, fmi3Boolean, std::size_t,
                                           const fmi3String[]);
using fmi3InstantiateModelExchangeTYPE = fmi3Instance(fmi3String, fmi3String, fmi3String,
                                                      fmi3Boolean, fmi3Boolean,
                                                      fmi3InstanceEnvironment,
                                                      fmi3LogMessageCallback);
using fmi3InstantiateCoSimulationTYPE = fmi3Instance(
    fmi3String, fmi3String, fmi3String, fmi3Boolean, fmi3Boolean, fmi3Boolean, fmi3Boolean, VR,
    std::size_t, fmi3InstanceEnvironment, fmi3LogMessageCallback, fmi3IntermediateUpdateCallback);
using fmi3InstantiateScheduledExecutionTYPE =
    fmi3Instance(fmi3String, fmi3String, fmi3String, fmi3Boolean, fmi3Boolean,
                 fmi3InstanceEnvironment, fmi3LogMessageCallback, fmi3ClockUpdateCallback,
                 fmi3LockPreemptionCallback, fmi3UnlockPreemptionCallback);
using fmi3FreeInstanceTYPE = void(fmi3Instance);
using fmi3EnterInitializationModeTYPE = fmi3Status(fmi3Instance, fmi3Boolean, fmi3Float64,
                                                   fmi3Float64, fmi3Boolean, fmi3Float64);
using fmi3InstanceCallTYPE = fmi3Status(fmi3Instance); // exit init, event mode, terminate, ...

using fmi3GetBinaryTYPE = fmi3Status(fmi3Instance, VR, std::size_t, std::size_t[], fmi3Binary[],
                                     std::size_t);
using fmi3SetBinaryTYPE = fmi3Status(fmi3Instance, VR, std::size_t, const std::size_t[],
                                     const fmi3Binary[], std::size_t);
using fmi3GetClockTYPE = fmi3Status(fmi3Instance, VR, std::size_t, fmi3Clock[]);
using fmi3SetClockTYPE = fmi3Status(fmi3Instance, VR, std::size_t, const fmi3Clock[]);

using fmi3GetFMUStateTYPE = fmi3Status(fmi3Instance, fmi3FMUState*);
using fmi3SetFMUStateTYPE = fmi3Status(fmi3Instance, fmi3FMUState);
using fmi3FreeFMUStateTYPE = fmi3Status(fmi3Instance, fmi3FMUState*);
using fmi3SerializedFMUStateSizeTYPE = fmi3Status(fmi3Instance, fmi3FMUState, std::size_t*);
using fmi3SerializeFMUStateTYPE = fmi3Status(fmi3Instance, fmi3FMUState, fmi3Byte[], std::size_t);
using fmi3DeserializeFMUStateTYPE = fmi3Status(fmi3Instance, const fmi3Byte[], std::size_t,
                                               fmi3FMUState*);
using fmi3DoStepTYPE = fmi3Status(fmi3Instance, fmi3Float64, fmi3Float64, fmi3Boolean, fmi3Boolean*,
                                  fmi3Boolean*, fmi3Boolean*, fmi3Float64*);

} // extern "C"

// Get and set of one variable type T with an element count.
template <class T> using fmi3GetTYPE = fmi3Status(fmi3Instance, VR, std::size_t, T*, std::size_t);
// The first size counts the value references, the last one the values, which differ once a
// reference names an array: one reference to three elements has sizes 1 and 3. The const applies
// to T itself, so for fmi3String the pointers in the array are constant too. Binaries and clocks
// have types of their own above because their argument lists differ. A template may not have C
// linkage, so this stands after the extern "C" block.
template <class T>
using fmi3SetTYPE = fmi3Status(fmi3Instance, VR, std::size_t, const T*, std::size_t);
