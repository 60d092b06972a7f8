// The FMI 3.0 calls of the FMU binary, on CoSimInstance. Every call of the API
// is exported; those of interfaces the FMU does not declare (Model Exchange,
// Scheduled Execution, event mode, clocks, derivatives) answer with an error.
// Each call is put to FMI 3.0's call table in the instance's state before
// anything else. Null instances, calls from inside the instance's logger
// (logger_guard.h) and exceptions become errors; a null logger is tolerated.
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <type_traits>

#include "fmu/cosim_instance.h"
#include "fmu/fmi3_declarations.h"
#include "fmu/linked_block.h"
#include "fmu/logger_guard.h"
#include "fmu/state_calls.h"

namespace {

// Puts FMI 3.0's C interface on CoSimInstance. The opaque handle an importer holds is the address
// of a heap-allocated Instance, made by fmi3InstantiateCoSimulation and owned by the importer
// until fmi3FreeInstance deletes it. The status-returning calls go through onInstance, which
// checks the handle, the logger guard and the call table in that order before it runs the call's
// own lambda; noVariables and notOffered are shorter ways into it. Log messages travel the other
// way, from CoSimInstance through writeLog to the importer's callback, with the Instance's address
// as context, so an Instance must not move once its CoSimInstance exists.
struct Instance {
    // The importer's own pointer, handed back unchanged as the first argument of its log callback
    // and not dereferenced here.
    fmi3InstanceEnvironment environment = nullptr;
    // May be null, in which case writeLog drops the message.
    fmi3LogMessageCallback logMessage = nullptr;
    // Still null while CoSimInstance::instantiate is running, so a message logged during that time
    // reaches guard.call with a null CoSimInstance pointer.
    std::unique_ptr<CoSimInstance> instance;
    // Knows whether the importer's logger is running on this instance; onInstance and
    // fmi3FreeInstance ask it before they touch anything else.
    LoggerGuard guard;
};

// The function half of the LogSink given to CoSimInstance::instantiate; context must be the
// Instance passed along with it. The status is cast by number, here and in onInstance, so the
// values of FmiStatus have to agree with those of fmi3Status.
void writeLog(void* context, FmiStatus status, const char* category, const char* message) {
    auto* i = static_cast<Instance*>(context);
    if (i->logMessage != nullptr) {
        // The callback runs inside guard.call so that an FMI call made from within the importer's
        // logger finds guard.logging() true and is turned away, instead of re-entering a
        // CoSimInstance that is in the middle of its work.
        i->guard.call(i->instance.get(), [&] {
            i->logMessage(i->environment, static_cast<fmi3Status>(status), category, message);
        });
        // Comes after guard.call has returned, so that it runs outside the importer's callback.
        i->guard.reportRefusal(i->instance.get());
    }
}

// Runs `body` on the instance once the call table admits `call` in its
// state; null instances and exceptions become errors.
template <class Body>
fmi3Status onInstance(fmi3Instance instance, FmuCall call, const char* name, Body body) {
    auto* i = static_cast<Instance*>(instance);
    // Has to come first, since the guard lives in the Instance. Without a handle there is no
    // logger to write to, so the error is returned without a message.
    if (i == nullptr || i->instance == nullptr) {
        return fmi3Error;
    }
    // Asked before the call table, so that a call from inside the logger reaches neither admits
    // nor the body.
    if (i->guard.logging()) [[unlikely]] {
        return static_cast<fmi3Status>(i->guard.refuse(name));
    }
    // Covers admits as well as the body: an exception from either must not cross the C interface
    // into an importer that may not be written in C++.
    try {
        // The body never runs for a call that is not admitted, so the lambdas below need not check
        // the instance's state themselves.
        if (!i->instance->admits(call, name)) {
            return fmi3Error;
        }
        return static_cast<fmi3Status>(body(*i->instance));
    } catch (...) {
        // refuseThrown gets no argument, so it must be called inside this handler, the only place
        // where the exception is still current and can be rethrown and examined.
        return static_cast<fmi3Status>(i->instance->refuseThrown());
    }
}

// Calls of interfaces this FMU does not declare: Co-Simulation only, without
// event mode or clocks.
fmi3Status notOffered(fmi3Instance instance, const char* call) {
    // The error has to come from the call table, which must refuse NotOffered in each state: the
    // body itself answers OK, so an admitted call would look like a success.
    return onInstance(instance, FmuCall::NotOffered, call,
                      [](CoSimInstance&) { return FmiStatus::OK; });
}

// Serves the variable types this FMU lacks. An empty request is no error: where the state admits
// the call, fmi3GetInt32 with nvr 0 gives OK, while nvr 2 is refused with "this FMU has no Int32
// variables". The importer's arrays are not even passed in, so they stay untouched either way.
fmi3Status noVariables(fmi3Instance instance, FmuCall call, const char* name, std::size_t nvr,
                       const char* type) {
    return onInstance(instance, call, name, [&](CoSimInstance& i) {
        return nvr == 0 ? FmiStatus::OK
                        : i.refuse(std::string("this FMU has no ") + type + " variables");
    });
}

// No Instance exists at this point, so the reason goes straight to the importer's callback rather
// than through writeLog and the guard, and only if the importer switched logging on. The null
// handle returned is FMI's sign of a failed instantiation.
fmi3Instance refusedInstantiation(fmi3InstanceEnvironment environment,
                                  fmi3LogMessageCallback logMessage, bool loggingOn,
                                  const char* why) {
    if (loggingOn && logMessage != nullptr) {
        logMessage(environment, fmi3Error, LOG_STATUS_ERROR, why);
    }
    return nullptr;
}

} // namespace

// Defines the getter and setter of one type. With Int8 and fmi3Int8 it yields fmi3GetInt8 and
// fmi3SetInt8, and #Type supplies both the call name "fmi3GetInt8" and the word "Int8" in the
// refusal. It must be expanded inside the extern "C" block below, or the exported names would be
// mangled and importers could not find them.
#define FMI3_NO_VARIABLES(Type, T)                                                                 \
    FMI_EXPORT fmi3Status fmi3Get##Type(fmi3Instance instance, VR, std::size_t nvr, T*,            \
                                        std::size_t) {                                             \
        return noVariables(instance, FmuCall::GetValues, "fmi3Get" #Type, nvr, #Type);             \
    }                                                                                              \
    FMI_EXPORT fmi3Status fmi3Set##Type(fmi3Instance instance, VR, std::size_t nvr, const T*,      \
                                        std::size_t) {                                             \
        return noVariables(instance, FmuCall::SetValues, "fmi3Set" #Type, nvr, #Type);             \
    }

extern "C" {

// Needs no handle, so an importer can ask before it instantiates. The result is a string literal
// and must not be freed.
FMI_EXPORT const char* fmi3GetVersion() {
    return "3.0";
}

// The count and the array of categories are handed on as the importer gave them; any check of them
// is left to setDebugLogging.
FMI_EXPORT fmi3Status fmi3SetDebugLogging(fmi3Instance instance, fmi3Boolean loggingOn,
                                          std::size_t nCategories, const fmi3String categories[]) {
    return onInstance(
        instance, FmuCall::SetDebugLogging, "fmi3SetDebugLogging",
        [&](CoSimInstance& i) { return i.setDebugLogging(loggingOn, nCategories, categories); });
}

// Fails whatever the arguments; the name and token are not looked at, and only the logging
// arguments are used, to give the reason.
FMI_EXPORT fmi3Instance fmi3InstantiateModelExchange(fmi3String, fmi3String, fmi3String,
                                                     fmi3Boolean, fmi3Boolean loggingOn,
                                                     fmi3InstanceEnvironment environment,
                                                     fmi3LogMessageCallback logMessage) {
    return refusedInstantiation(environment, logMessage, loggingOn,
                                "this FMU offers Co-Simulation only: the block refuses to start "
                                "under the variable-step solver of a Model Exchange importer");
}

// The unnamed parameters are ignored, among them the resource path, the early return permission,
// the list of intermediate variables and the intermediate update callback. An importer therefore
// gets no intermediate updates, and fmi3DoStep never reports an early return.
FMI_EXPORT fmi3Instance
fmi3InstantiateCoSimulation(fmi3String instanceName, fmi3String instantiationToken, fmi3String,
                            fmi3Boolean, fmi3Boolean loggingOn, fmi3Boolean eventModeUsed,
                            fmi3Boolean, VR, std::size_t, fmi3InstanceEnvironment environment,
                            fmi3LogMessageCallback logMessage, fmi3IntermediateUpdateCallback) {
    // Refused before anything is allocated. An importer that went on in the belief that event mode
    // exists would get errors from fmi3EnterEventMode and fmi3UpdateDiscreteStates later.
    if (eventModeUsed) {
        return refusedInstantiation(environment, logMessage, loggingOn,
                                    "this FMU has no event mode (hasEventMode is false)");
    }
    // Allocation and string building can throw, and here there is no instance yet for onInstance
    // to report through, so an exception becomes a null handle.
    try {
        // Allocated before the CoSimInstance because the log sink needs its final address. The
        // unique_ptr frees it again on the null return and on an exception.
        auto made = std::make_unique<Instance>();
        // This and the callback must be set before instantiate runs, since writeLog reads both for
        // any message logged during instantiation.
        made->environment = environment;
        made->logMessage = logMessage;
        // A null instance name is replaced by an empty one, while the token is passed on as given.
        made->instance = CoSimInstance::instantiate(
            linkedBlock(), FmiVersion::Three, instanceName != nullptr ? instanceName : "",
            instantiationToken, LogSink{writeLog, made.get()}, loggingOn, linkedBlockStep());
        if (made->instance == nullptr) {
            return nullptr;
        }
        // Ownership passes to the importer here. The handle is an untyped pointer to exactly an
        // Instance, which is what the casts in onInstance and fmi3FreeInstance rely on.
        return made.release();
    } catch (...) {
        return nullptr;
    }
}

// As with Model Exchange, no handle is ever produced; the clock and preemption callbacks are
// neither kept nor called.
FMI_EXPORT fmi3Instance fmi3InstantiateScheduledExecution(
    fmi3String, fmi3String, fmi3String, fmi3Boolean, fmi3Boolean loggingOn,
    fmi3InstanceEnvironment environment, fmi3LogMessageCallback logMessage, fmi3ClockUpdateCallback,
    fmi3LockPreemptionCallback, fmi3UnlockPreemptionCallback) {
    return refusedInstantiation(environment, logMessage, loggingOn,
                                "this FMU offers Co-Simulation only, not Scheduled Execution");
}

// Bypasses onInstance: it returns no status and does not consult the call table, so an instance
// can be freed in any state.
FMI_EXPORT void fmi3FreeInstance(fmi3Instance instance) {
    auto* i = static_cast<Instance*>(instance);
    // Deleting now would destroy the Instance while its own guard.call and writeLog are still on
    // the stack. The instance stays alive, and the importer has to free it again once its logger
    // has returned.
    if (i != nullptr && i->guard.logging()) {
        i->guard.refuse("fmi3FreeInstance");
        return;
    }
    // Deleting null does nothing, so a null handle needs no check of its own. The CoSimInstance
    // goes with its Instance.
    delete i;
}

// The tolerance and the stop time are unnamed and have no effect; only the start time is used.
FMI_EXPORT fmi3Status fmi3EnterInitializationMode(fmi3Instance instance, fmi3Boolean, fmi3Float64,
                                                  fmi3Float64 startTime, fmi3Boolean, fmi3Float64) {
    return onInstance(instance, FmuCall::EnterInitialization, "fmi3EnterInitializationMode",
                      [&](CoSimInstance& i) {
                          // The start time has to be in place before initialization is entered.
                          // Any status other than OK, a warning included, is returned at once and
                          // initialization is not entered.
                          const FmiStatus status = i.setStartTime(startTime);
                          return status != FmiStatus::OK ? status : i.enterInitialization();
                      });
}

FMI_EXPORT fmi3Status fmi3ExitInitializationMode(fmi3Instance instance) {
    return onInstance(instance, FmuCall::ExitInitialization, "fmi3ExitInitializationMode",
                      [](CoSimInstance& i) { return i.exitInitialization(); });
}

FMI_EXPORT fmi3Status fmi3EnterEventMode(fmi3Instance instance) {
    return notOffered(instance, "fmi3EnterEventMode");
}

// Ends the simulation but not the handle, which stays valid until fmi3FreeInstance.
FMI_EXPORT fmi3Status fmi3Terminate(fmi3Instance instance) {
    return onInstance(instance, FmuCall::Terminate, "fmi3Terminate",
                      [](CoSimInstance& i) { return i.terminate(); });
}

// Works on the existing CoSimInstance, so the handle, the importer's callback and the guard stay
// the same.
FMI_EXPORT fmi3Status fmi3Reset(fmi3Instance instance) {
    return onInstance(instance, FmuCall::Reset, "fmi3Reset",
                      [](CoSimInstance& i) { return i.reset(); });
}

FMI_EXPORT fmi3Status fmi3GetFloat64(fmi3Instance instance, VR vr, std::size_t nvr,
                                     fmi3Float64 values[], std::size_t nValues) {
    // FMI 3.0 allows array variables, where the number of values can exceed the number of
    // references, but here each reference is one scalar. With nvr 3 and nValues 4 the call is
    // refused with "getting Float64 values: 4 values for 3 scalars" and getReal does not run.
    return onInstance(instance, FmuCall::GetValues, "fmi3GetFloat64", [&](CoSimInstance& i) {
        return nValues != nvr ? i.refuse("getting Float64 values: " + std::to_string(nValues) +
                                         " values for " + std::to_string(nvr) + " scalars")
                              : i.getReal(vr, nvr, values);
    });
}

FMI_EXPORT fmi3Status fmi3SetFloat64(fmi3Instance instance, VR vr, std::size_t nvr,
                                     const fmi3Float64 values[], std::size_t nValues) {
    // The same rule as for getting. setReal receives only nvr, so with 2 values for 3 references
    // it would have no way to tell that the array is too short.
    return onInstance(instance, FmuCall::SetValues, "fmi3SetFloat64", [&](CoSimInstance& i) {
        return nValues != nvr ? i.refuse("setting Float64 values: " + std::to_string(nValues) +
                                         " values for " + std::to_string(nvr) + " scalars")
                              : i.setReal(vr, nvr, values);
    });
}

// Float64 is missing from this list because it is the type the FMU does have. Binary and Clock are
// written out below because their signatures do not fit the macro.
FMI3_NO_VARIABLES(Float32, fmi3Float32)
FMI3_NO_VARIABLES(Int8, fmi3Int8)
FMI3_NO_VARIABLES(UInt8, fmi3UInt8)
FMI3_NO_VARIABLES(Int16, fmi3Int16)
FMI3_NO_VARIABLES(UInt16, fmi3UInt16)
FMI3_NO_VARIABLES(Int32, fmi3Int32)
FMI3_NO_VARIABLES(UInt32, fmi3UInt32)
FMI3_NO_VARIABLES(Int64, fmi3Int64)
FMI3_NO_VARIABLES(UInt64, fmi3UInt64)
FMI3_NO_VARIABLES(Boolean, fmi3Boolean)
FMI3_NO_VARIABLES(String, fmi3String)

FMI_EXPORT fmi3Status fmi3GetBinary(fmi3Instance instance, VR, std::size_t nvr, std::size_t[],
                                    fmi3Binary[], std::size_t) {
    // Binary values carry an extra array of sizes, hence no macro.
    return noVariables(instance, FmuCall::GetValues, "fmi3GetBinary", nvr, "Binary");
}

FMI_EXPORT fmi3Status fmi3SetBinary(fmi3Instance instance, VR, std::size_t nvr, const std::size_t[],
                                    const fmi3Binary[], std::size_t) {
    return noVariables(instance, FmuCall::SetValues, "fmi3SetBinary", nvr, "Binary");
}

// Clock calls have no separate count of values, which is why they are not made by the macro
// either.
FMI_EXPORT fmi3Status fmi3GetClock(fmi3Instance instance, VR, std::size_t nvr, fmi3Clock[]) {
    return noVariables(instance, FmuCall::GetValues, "fmi3GetClock", nvr, "Clock");
}

FMI_EXPORT fmi3Status fmi3SetClock(fmi3Instance instance, VR, std::size_t nvr, const fmi3Clock[]) {
    return noVariables(instance, FmuCall::SetValues, "fmi3SetClock", nvr, "Clock");
}

// Like the other calls answered by notOffered, it leaves the output arguments unwritten, so an
// importer must look at the status before it reads them.
FMI_EXPORT fmi3Status fmi3GetNumberOfVariableDependencies(fmi3Instance instance, fmi3ValueReference,
                                                          std::size_t*) {
    return notOffered(instance, "fmi3GetNumberOfVariableDependencies");
}

FMI_EXPORT fmi3Status fmi3GetVariableDependencies(fmi3Instance instance, fmi3ValueReference,
                                                  std::size_t[], fmi3ValueReference[],
                                                  std::size_t[], fmi3DependencyKind[],
                                                  std::size_t) {
    return notOffered(instance, "fmi3GetVariableDependencies");
}

FMI_EXPORT fmi3Status fmi3GetFMUState(fmi3Instance instance, fmi3FMUState* state) {
    return onInstance(instance, FmuCall::GetState, "fmi3GetFMUState",
                      [&](CoSimInstance& i) { return getStateCall(i, state); });
}

FMI_EXPORT fmi3Status fmi3SetFMUState(fmi3Instance instance, fmi3FMUState state) {
    return onInstance(instance, FmuCall::SetState, "fmi3SetFMUState",
                      [&](CoSimInstance& i) { return setStateCall(i, state); });
}

// Freeing, sizing, serializing and deserializing are all admitted under the same entry as setting
// a state. freeStateCall does not use the instance, but the call still needs a live handle: with a
// null one it returns an error and the state is not freed. States should therefore be freed before
// fmi3FreeInstance.
FMI_EXPORT fmi3Status fmi3FreeFMUState(fmi3Instance instance, fmi3FMUState* state) {
    return onInstance(instance, FmuCall::SetState, "fmi3FreeFMUState",
                      [&](CoSimInstance&) { return freeStateCall(state); });
}

// Gives the length of the buffer the importer has to provide to fmi3SerializeFMUState.
FMI_EXPORT fmi3Status fmi3SerializedFMUStateSize(fmi3Instance instance, fmi3FMUState state,
                                                 std::size_t* size) {
    return onInstance(instance, FmuCall::SetState, "fmi3SerializedFMUStateSize",
                      [&](CoSimInstance& i) { return serializedStateSizeCall(i, state, size); });
}

FMI_EXPORT fmi3Status fmi3SerializeFMUState(fmi3Instance instance, fmi3FMUState state,
                                            fmi3Byte serializedState[], std::size_t size) {
    return onInstance(instance, FmuCall::SetState, "fmi3SerializeFMUState", [&](CoSimInstance& i) {
        return serializeStateCall(i, state, serializedState, size);
    });
}

// The state is an output here, although the call is admitted as SetState: it is built from the
// bytes, and going back to it takes a separate fmi3SetFMUState.
FMI_EXPORT fmi3Status fmi3DeserializeFMUState(fmi3Instance instance,
                                              const fmi3Byte serializedState[], std::size_t size,
                                              fmi3FMUState* state) {
    return onInstance(
        instance, FmuCall::SetState, "fmi3DeserializeFMUState",
        [&](CoSimInstance& i) { return deserializeStateCall(i, serializedState, size, state); });
}

FMI_EXPORT fmi3Status fmi3GetDirectionalDerivative(fmi3Instance instance, VR, std::size_t, VR,
                                                   std::size_t, const fmi3Float64[], std::size_t,
                                                   fmi3Float64[], std::size_t) {
    return notOffered(instance, "fmi3GetDirectionalDerivative");
}

FMI_EXPORT fmi3Status fmi3GetAdjointDerivative(fmi3Instance instance, VR, std::size_t, VR,
                                               std::size_t, const fmi3Float64[], std::size_t,
                                               fmi3Float64[], std::size_t) {
    return notOffered(instance, "fmi3GetAdjointDerivative");
}

FMI_EXPORT fmi3Status fmi3EnterConfigurationMode(fmi3Instance instance) {
    return notOffered(instance, "fmi3EnterConfigurationMode");
}

FMI_EXPORT fmi3Status fmi3ExitConfigurationMode(fmi3Instance instance) {
    return notOffered(instance, "fmi3ExitConfigurationMode");
}

FMI_EXPORT fmi3Status fmi3GetIntervalDecimal(fmi3Instance instance, VR, std::size_t, fmi3Float64[],
                                             fmi3IntervalQualifier[]) {
    return notOffered(instance, "fmi3GetIntervalDecimal");
}

FMI_EXPORT fmi3Status fmi3GetIntervalFraction(fmi3Instance instance, VR, std::size_t, fmi3UInt64[],
                                              fmi3UInt64[], fmi3IntervalQualifier[]) {
    return notOffered(instance, "fmi3GetIntervalFraction");
}

FMI_EXPORT fmi3Status fmi3GetShiftDecimal(fmi3Instance instance, VR, std::size_t, fmi3Float64[]) {
    return notOffered(instance, "fmi3GetShiftDecimal");
}

FMI_EXPORT fmi3Status fmi3GetShiftFraction(fmi3Instance instance, VR, std::size_t, fmi3UInt64[],
                                           fmi3UInt64[]) {
    return notOffered(instance, "fmi3GetShiftFraction");
}

FMI_EXPORT fmi3Status fmi3SetIntervalDecimal(fmi3Instance instance, VR, std::size_t,
                                             const fmi3Float64[]) {
    return notOffered(instance, "fmi3SetIntervalDecimal");
}

FMI_EXPORT fmi3Status fmi3SetIntervalFraction(fmi3Instance instance, VR, std::size_t,
                                              const fmi3UInt64[], const fmi3UInt64[]) {
    return notOffered(instance, "fmi3SetIntervalFraction");
}

FMI_EXPORT fmi3Status fmi3SetShiftDecimal(fmi3Instance instance, VR, std::size_t,
                                          const fmi3Float64[]) {
    return notOffered(instance, "fmi3SetShiftDecimal");
}

FMI_EXPORT fmi3Status fmi3SetShiftFraction(fmi3Instance instance, VR, std::size_t,
                                           const fmi3UInt64[], const fmi3UInt64[]) {
    return notOffered(instance, "fmi3SetShiftFraction");
}

FMI_EXPORT fmi3Status fmi3EvaluateDiscreteStates(fmi3Instance instance) {
    return notOffered(instance, "fmi3EvaluateDiscreteStates");
}

FMI_EXPORT fmi3Status fmi3UpdateDiscreteStates(fmi3Instance instance, fmi3Boolean*, fmi3Boolean*,
                                               fmi3Boolean*, fmi3Boolean*, fmi3Boolean*,
                                               fmi3Float64*) {
    return notOffered(instance, "fmi3UpdateDiscreteStates");
}

FMI_EXPORT fmi3Status fmi3EnterContinuousTimeMode(fmi3Instance instance) {
    return notOffered(instance, "fmi3EnterContinuousTimeMode");
}

FMI_EXPORT fmi3Status fmi3CompletedIntegratorStep(fmi3Instance instance, fmi3Boolean, fmi3Boolean*,
                                                  fmi3Boolean*) {
    return notOffered(instance, "fmi3CompletedIntegratorStep");
}

// An importer cannot move the time this way; it enters only through the start time and the steps
// of fmi3DoStep.
FMI_EXPORT fmi3Status fmi3SetTime(fmi3Instance instance, fmi3Float64) {
    return notOffered(instance, "fmi3SetTime");
}

FMI_EXPORT fmi3Status fmi3SetContinuousStates(fmi3Instance instance, const fmi3Float64[],
                                              std::size_t) {
    return notOffered(instance, "fmi3SetContinuousStates");
}

FMI_EXPORT fmi3Status fmi3GetContinuousStateDerivatives(fmi3Instance instance, fmi3Float64[],
                                                        std::size_t) {
    return notOffered(instance, "fmi3GetContinuousStateDerivatives");
}

FMI_EXPORT fmi3Status fmi3GetEventIndicators(fmi3Instance instance, fmi3Float64[], std::size_t) {
    return notOffered(instance, "fmi3GetEventIndicators");
}

FMI_EXPORT fmi3Status fmi3GetContinuousStates(fmi3Instance instance, fmi3Float64[], std::size_t) {
    return notOffered(instance, "fmi3GetContinuousStates");
}

FMI_EXPORT fmi3Status fmi3GetNominalsOfContinuousStates(fmi3Instance instance, fmi3Float64[],
                                                        std::size_t) {
    return notOffered(instance, "fmi3GetNominalsOfContinuousStates");
}

FMI_EXPORT fmi3Status fmi3GetNumberOfEventIndicators(fmi3Instance instance, std::size_t*) {
    return notOffered(instance, "fmi3GetNumberOfEventIndicators");
}

FMI_EXPORT fmi3Status fmi3GetNumberOfContinuousStates(fmi3Instance instance, std::size_t*) {
    return notOffered(instance, "fmi3GetNumberOfContinuousStates");
}

// Only needed to return from event mode. Without that mode an importer goes from
// fmi3ExitInitializationMode straight to fmi3DoStep.
FMI_EXPORT fmi3Status fmi3EnterStepMode(fmi3Instance instance) {
    return notOffered(instance, "fmi3EnterStepMode");
}

FMI_EXPORT fmi3Status fmi3GetOutputDerivatives(fmi3Instance instance, VR, std::size_t,
                                               const fmi3Int32[], fmi3Float64[], std::size_t) {
    return notOffered(instance, "fmi3GetOutputDerivatives");
}

// The outputs are written only if the lambda runs to its end. After a null handle, a call from the
// logger, a refusal by the call table or an exception from doStep they keep their old contents.
// The unnamed flag, which says whether the importer may still return to an earlier state, is
// ignored.
FMI_EXPORT fmi3Status fmi3DoStep(fmi3Instance instance, fmi3Float64 currentCommunicationPoint,
                                 fmi3Float64 communicationStepSize, fmi3Boolean,
                                 fmi3Boolean* eventHandlingNeeded, fmi3Boolean* terminateSimulation,
                                 fmi3Boolean* earlyReturn, fmi3Float64* lastSuccessfulTime) {
    return onInstance(instance, FmuCall::DoStep, "fmi3DoStep", [&](CoSimInstance& i) {
        // Kept rather than returned at once, so that the outputs below are filled in after a
        // failed step too.
        const FmiStatus status = i.doStep(currentCommunicationPoint, communicationStepSize);
        // Always false, as there is no event mode to handle an event in. Each of the four output
        // pointers may be null and is then skipped.
        if (eventHandlingNeeded != nullptr) {
            *eventHandlingNeeded = false;
        }
        // Always false: trouble in a step is told by the status alone.
        if (terminateSimulation != nullptr) {
            *terminateSimulation = false;
        }
        if (earlyReturn != nullptr) {
            *earlyReturn = false;
        }
        // Read from the instance after the step rather than computed as communication point plus
        // step size, so after a failed step it tells where the instance really stands.
        if (lastSuccessfulTime != nullptr) {
            *lastSuccessfulTime = i.time();
        }
        return status;
    });
}

// The only handles this binary gives out are for Co-Simulation, so there is never a model
// partition to activate.
FMI_EXPORT fmi3Status fmi3ActivateModelPartition(fmi3Instance instance, fmi3ValueReference,
                                                 fmi3Float64) {
    return notOffered(instance, "fmi3ActivateModelPartition");
}

} // extern "C"

// The definitions have the declared types.
static_assert(
    std::is_same_v<decltype(fmi3InstantiateCoSimulation), fmi3InstantiateCoSimulationTYPE>);
// extern "C" names carry no parameter types, so the linker would accept a definition that differs
// from FMI's signature and the importer would pass its arguments wrongly. These checks turn such a
// difference into a compile error.
static_assert(std::is_same_v<decltype(fmi3DoStep), fmi3DoStepTYPE>);
static_assert(std::is_same_v<decltype(fmi3GetFloat64), fmi3GetTYPE<fmi3Float64>>);
static_assert(std::is_same_v<decltype(fmi3SetFloat64), fmi3SetTYPE<fmi3Float64>>);
static_assert(
    std::is_same_v<decltype(fmi3EnterInitializationMode), fmi3EnterInitializationModeTYPE>);
static_assert(std::is_same_v<decltype(fmi3DeserializeFMUState), fmi3DeserializeFMUStateTYPE>);
