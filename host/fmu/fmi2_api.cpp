// The FMI 2.0 Co-Simulation calls of the FMU binary, on CoSimInstance. Every
// call answers a null component with an error, refuses a call made from inside
// the instance's logger (logger_guard.h), is put to FMI 2.0's call
// table in the instance's state before anything else, turns any exception
// into an error status, and calls the importer's logger only where it gave
// one.
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <type_traits>

#include "fmu/cosim_instance.h"
#include "fmu/fmi2_declarations.h"
#include "fmu/linked_block.h"
#include "fmu/logger_guard.h"
#include "fmu/state_calls.h"

namespace {

// What an fmi2Component handle points to. The callbacks are copied in, so the importer's struct
// need not outlive the call that passed it. The instance's sink keeps a raw pointer to this
// object, so it must stay at one address.
struct Component {
    fmi2CallbackFunctions callbacks{};
    std::string name;
    std::unique_ptr<CoSimInstance> instance;
    LoggerGuard guard;
};

// The sink of the instance: context is the Component. During instantiation, c->instance is still
// null, so the guard gets a null pointer then.
void writeLog(void* context, FmiStatus status, const char* category, const char* message) {
    auto* c = static_cast<Component*>(context);
    if (c->callbacks.logger != nullptr) {
        // An FMI 2.0 logger reads its message as a printf format, and no arguments follow it here,
        // so a percent sign in the text must not act as a conversion.
        const std::string text = escapedForFormat(message);
        // While the logger runs the guard marks the component as logging, which is what onInstance
        // and fmi2FreeInstance test to turn nested calls away.
        c->guard.call(c->instance.get(), [&] {
            c->callbacks.logger(c->callbacks.componentEnvironment, c->name.c_str(),
                                static_cast<fmi2Status>(status), category, text.c_str());
        });
        c->guard.reportRefusal(c->instance.get());
    }
}

// A plain cast, so the values of FmiStatus have to stay equal to those of fmi2Status.
fmi2Status toFmi2(FmiStatus status) {
    return static_cast<fmi2Status>(status);
}

// Runs `body` on the component's instance once the call table admits `call`
// in its state; null components and exceptions become errors.
template <class Body>
fmi2Status onInstance(fmi2Component c, FmuCall call, const char* name, Body body) {
    auto* component = static_cast<Component*>(c);
    if (component == nullptr || component->instance == nullptr) {
        return fmi2Error;
    }
    // Comes ahead of the call table and goes through the guard, because an ordinary refusal would
    // log and so enter the logger again from inside itself.
    if (component->guard.logging()) [[unlikely]] {
        return toFmi2(component->guard.refuse(name));
    }
    try {
        if (!component->instance->admits(call, name)) {
            return fmi2Error;
        }
        return toFmi2(body(*component->instance));
    } catch (...) {
        // refuseThrown() looks at the exception being handled, so it has to be called within this
        // handler. It is noexcept, so nothing escapes into the importer's C code.
        return toFmi2(component->instance->refuseThrown());
    }
}

// Serves the types this FMU has no variables of. Asking for zero values succeeds, as a generic
// importer may do for every type; asking for two Integers is refused and puts the instance in its
// error mode.
fmi2Status noVariables(fmi2Component c, FmuCall call, const char* name, std::size_t n,
                       const char* type) {
    return onInstance(c, call, name, [&](CoSimInstance& i) {
        return n == 0 ? FmiStatus::OK
                      : i.refuse(std::string("this FMU has no ") + type + " variables");
    });
}

// The NotOffered row of the table is false in every state, so the body is there only to complete
// the call and its OK is not returned.
fmi2Status notOffered(fmi2Component c, const char* call) {
    return onInstance(c, FmuCall::NotOffered, call, [](CoSimInstance&) { return FmiStatus::OK; });
}

} // namespace

extern "C" {

// "default" is the name the standard gives to its usual C types, such as double for fmi2Real.
FMI_EXPORT const char* fmi2GetTypesPlatform() {
    return "default";
}

FMI_EXPORT const char* fmi2GetVersion() {
    return "2.0";
}

FMI_EXPORT fmi2Status fmi2SetDebugLogging(fmi2Component c, fmi2Boolean loggingOn,
                                          std::size_t nCategories, const fmi2String categories[]) {
    // Comparing with fmi2False makes any other value count as on.
    return onInstance(c, FmuCall::SetDebugLogging, "fmi2SetDebugLogging", [&](CoSimInstance& i) {
        return i.setDebugLogging(loggingOn != fmi2False, nCategories, categories);
    });
}

// Returns null on every failure. The unnamed parameters are the resource location and the visible
// flag, which have no effect here. Without callbacks there is no logger to tell, so that case
// fails silently.
FMI_EXPORT fmi2Component fmi2Instantiate(fmi2String instanceName, fmi2Type fmuType,
                                         fmi2String fmuGUID, fmi2String,
                                         const fmi2CallbackFunctions* functions, fmi2Boolean,
                                         fmi2Boolean loggingOn) {
    if (functions == nullptr) {
        return nullptr;
    }
    try {
        auto component = std::make_unique<Component>();
        component->callbacks = *functions;
        component->name = instanceName != nullptr ? instanceName : "";
        // The pointer stays valid after release() below, because only the ownership moves and not
        // the object.
        const LogSink sink{writeLog, component.get()};
        // Checked after the callbacks are stored, since writeLog needs them to say why.
        if (fmuType != fmi2CoSimulation) {
            // No instance exists yet to filter messages by category, so the flag is tested by
            // hand.
            if (loggingOn != fmi2False) {
                writeLog(component.get(), FmiStatus::Error, LOG_STATUS_ERROR,
                         "this FMU offers Co-Simulation only: the block refuses to start under "
                         "the variable-step solver of a Model Exchange importer");
            }
            return nullptr;
        }
        // Until this assignment is done, messages reach the importer through writeLog with no
        // instance in the component.
        component->instance =
            CoSimInstance::instantiate(linkedBlock(), FmiVersion::Two, component->name, fmuGUID,
                                       sink, loggingOn != fmi2False, linkedBlockStep());
        // The instance has sent its reason through the sink; the unique_ptr frees the component.
        if (component->instance == nullptr) {
            return nullptr;
        }
        // From here on the importer owns the component, until it passes it to fmi2FreeInstance.
        return component.release();
    } catch (...) {
        return nullptr;
    }
}

// Does not go through onInstance, as it returns no status and is not put to the call table.
FMI_EXPORT void fmi2FreeInstance(fmi2Component c) {
    auto* component = static_cast<Component*>(c);
    // A logger that frees its own component would pull it away from under writeLog, which still
    // uses it after the logger returns. The component stays alive and must be freed by a later
    // call.
    if (component != nullptr && component->guard.logging()) {
        component->guard.refuse("fmi2FreeInstance");
        return;
    }
    // Deleting a null pointer does nothing, so a null handle needs no check of its own.
    delete component;
}

// Only the start time is used. The tolerance and the stop time are ignored: the solver's step is
// fixed, and no end is enforced.
FMI_EXPORT fmi2Status fmi2SetupExperiment(fmi2Component c, fmi2Boolean, fmi2Real,
                                          fmi2Real startTime, fmi2Boolean, fmi2Real) {
    return onInstance(c, FmuCall::SetupExperiment, "fmi2SetupExperiment",
                      [&](CoSimInstance& i) { return i.setStartTime(startTime); });
}

// Admitted only in the instantiated state, so a second call needs a reset first.
// fmi2SetupExperiment is not a condition; without it the instance starts from the time it already
// holds.
FMI_EXPORT fmi2Status fmi2EnterInitializationMode(fmi2Component c) {
    return onInstance(c, FmuCall::EnterInitialization, "fmi2EnterInitializationMode",
                      [](CoSimInstance& i) { return i.enterInitialization(); });
}

// Leads to stepComplete, the only state in which the table admits fmi2DoStep and fmi2Terminate.
FMI_EXPORT fmi2Status fmi2ExitInitializationMode(fmi2Component c) {
    return onInstance(c, FmuCall::ExitInitialization, "fmi2ExitInitializationMode",
                      [](CoSimInstance& i) { return i.exitInitialization(); });
}

// Values can still be read afterwards, but no longer set.
FMI_EXPORT fmi2Status fmi2Terminate(fmi2Component c) {
    return onInstance(c, FmuCall::Terminate, "fmi2Terminate",
                      [](CoSimInstance& i) { return i.terminate(); });
}

// Admitted in every state, the error state included, which makes it a way to use a failed instance
// again.
FMI_EXPORT fmi2Status fmi2Reset(fmi2Component c) {
    return onInstance(c, FmuCall::Reset, "fmi2Reset", [](CoSimInstance& i) { return i.reset(); });
}

// Refused in the instantiated state, since the table admits reading only from initialisation on.
FMI_EXPORT fmi2Status fmi2GetReal(fmi2Component c, const fmi2ValueReference vr[], std::size_t nvr,
                                  fmi2Real value[]) {
    return onInstance(c, FmuCall::GetValues, "fmi2GetReal",
                      [&](CoSimInstance& i) { return i.getReal(vr, nvr, value); });
}

// The arrays are unnamed because they are never read; only the count decides the answer.
FMI_EXPORT fmi2Status fmi2GetInteger(fmi2Component c, const fmi2ValueReference[], std::size_t nvr,
                                     fmi2Integer[]) {
    return noVariables(c, FmuCall::GetValues, "fmi2GetInteger", nvr, "Integer");
}

FMI_EXPORT fmi2Status fmi2GetBoolean(fmi2Component c, const fmi2ValueReference[], std::size_t nvr,
                                     fmi2Boolean[]) {
    return noVariables(c, FmuCall::GetValues, "fmi2GetBoolean", nvr, "Boolean");
}

FMI_EXPORT fmi2Status fmi2GetString(fmi2Component c, const fmi2ValueReference[], std::size_t nvr,
                                    fmi2String[]) {
    return noVariables(c, FmuCall::GetValues, "fmi2GetString", nvr, "String");
}

// The table admits setting before and during initialisation and between steps, but not after
// termination or an error.
FMI_EXPORT fmi2Status fmi2SetReal(fmi2Component c, const fmi2ValueReference vr[], std::size_t nvr,
                                  const fmi2Real value[]) {
    return onInstance(c, FmuCall::SetValues, "fmi2SetReal",
                      [&](CoSimInstance& i) { return i.setReal(vr, nvr, value); });
}

FMI_EXPORT fmi2Status fmi2SetInteger(fmi2Component c, const fmi2ValueReference[], std::size_t nvr,
                                     const fmi2Integer[]) {
    return noVariables(c, FmuCall::SetValues, "fmi2SetInteger", nvr, "Integer");
}

FMI_EXPORT fmi2Status fmi2SetBoolean(fmi2Component c, const fmi2ValueReference[], std::size_t nvr,
                                     const fmi2Boolean[]) {
    return noVariables(c, FmuCall::SetValues, "fmi2SetBoolean", nvr, "Boolean");
}

FMI_EXPORT fmi2Status fmi2SetString(fmi2Component c, const fmi2ValueReference[], std::size_t nvr,
                                    const fmi2String[]) {
    return noVariables(c, FmuCall::SetValues, "fmi2SetString", nvr, "String");
}

// The five state calls below this one share the SetState row instead of having rows of their own.
// Both rows are true in every state, so the split shows only if one of them changes.
FMI_EXPORT fmi2Status fmi2GetFMUstate(fmi2Component c, fmi2FMUstate* state) {
    return onInstance(c, FmuCall::GetState, "fmi2GetFMUstate",
                      [&](CoSimInstance& i) { return getStateCall(i, state); });
}

FMI_EXPORT fmi2Status fmi2SetFMUstate(fmi2Component c, fmi2FMUstate state) {
    return onInstance(c, FmuCall::SetState, "fmi2SetFMUstate",
                      [&](CoSimInstance& i) { return setStateCall(i, state); });
}

// The instance takes no part in the freeing, but the call still needs a valid component: with a
// null one it returns an error and the state is not freed.
FMI_EXPORT fmi2Status fmi2FreeFMUstate(fmi2Component c, fmi2FMUstate* state) {
    return onInstance(c, FmuCall::SetState, "fmi2FreeFMUstate",
                      [&](CoSimInstance&) { return freeStateCall(state); });
}

FMI_EXPORT fmi2Status fmi2SerializedFMUstateSize(fmi2Component c, fmi2FMUstate state,
                                                 std::size_t* size) {
    return onInstance(c, FmuCall::SetState, "fmi2SerializedFMUstateSize",
                      [&](CoSimInstance& i) { return serializedStateSizeCall(i, state, size); });
}

// The importer provides the buffer and its size, which it can learn from
// fmi2SerializedFMUstateSize.
FMI_EXPORT fmi2Status fmi2SerializeFMUstate(fmi2Component c, fmi2FMUstate state,
                                            fmi2Byte serializedState[], std::size_t size) {
    return onInstance(c, FmuCall::SetState, "fmi2SerializeFMUstate", [&](CoSimInstance& i) {
        return serializeStateCall(i, state, serializedState, size);
    });
}

// The new state goes out through the pointer and has to be given back with fmi2FreeFMUstate.
FMI_EXPORT fmi2Status fmi2DeSerializeFMUstate(fmi2Component c, const fmi2Byte serializedState[],
                                              std::size_t size, fmi2FMUstate* state) {
    return onInstance(c, FmuCall::SetState, "fmi2DeSerializeFMUstate", [&](CoSimInstance& i) {
        return deserializeStateCall(i, serializedState, size, state);
    });
}

// Like the two calls on derivatives after it, this answers with an error whatever the arguments
// are, so none of them is named.
FMI_EXPORT fmi2Status fmi2GetDirectionalDerivative(fmi2Component c, const fmi2ValueReference[],
                                                   std::size_t, const fmi2ValueReference[],
                                                   std::size_t, const fmi2Real[], fmi2Real[]) {
    return notOffered(c, "fmi2GetDirectionalDerivative");
}

FMI_EXPORT fmi2Status fmi2SetRealInputDerivatives(fmi2Component c, const fmi2ValueReference[],
                                                  std::size_t, const fmi2Integer[],
                                                  const fmi2Real[]) {
    return notOffered(c, "fmi2SetRealInputDerivatives");
}

FMI_EXPORT fmi2Status fmi2GetRealOutputDerivatives(fmi2Component c, const fmi2ValueReference[],
                                                   std::size_t, const fmi2Integer[], fmi2Real[]) {
    return notOffered(c, "fmi2GetRealOutputDerivatives");
}

// The last argument, the importer's promise not to go back before this point, is ignored. With an
// internal step of 0.01, a communication step of 0.05 runs five internal steps before the call
// returns.
FMI_EXPORT fmi2Status fmi2DoStep(fmi2Component c, fmi2Real currentCommunicationPoint,
                                 fmi2Real communicationStepSize, fmi2Boolean) {
    return onInstance(c, FmuCall::DoStep, "fmi2DoStep", [&](CoSimInstance& i) {
        return i.doStep(currentCommunicationPoint, communicationStepSize);
    });
}

// A step is finished or failed by the time fmi2DoStep returns, so there is nothing to cancel.
FMI_EXPORT fmi2Status fmi2CancelStep(fmi2Component c) {
    return notOffered(c, "fmi2CancelStep");
}

// Answers Discard without refuse(), so the question leaves the instance's state as it was. That
// holds for the other status calls as well.
FMI_EXPORT fmi2Status fmi2GetStatus(fmi2Component c, fmi2StatusKind, fmi2Status*) {
    return onInstance(c, FmuCall::GetStatus, "fmi2GetStatus", [](CoSimInstance& i) {
        i.log(FmiStatus::Discard, LOG_STATUS_DISCARD, "no step is ever pending");
        return FmiStatus::Discard;
    });
}

FMI_EXPORT fmi2Status fmi2GetRealStatus(fmi2Component c, fmi2StatusKind kind, fmi2Real* value) {
    return onInstance(c, FmuCall::GetStatus, "fmi2GetRealStatus", [&](CoSimInstance& i) {
        // Only the last successful time has a real value to report; a null pointer gets the same
        // Discard as another kind.
        if (kind != fmi2LastSuccessfulTime || value == nullptr) {
            return FmiStatus::Discard;
        }
        *value = i.time();
        return FmiStatus::OK;
    });
}

FMI_EXPORT fmi2Status fmi2GetIntegerStatus(fmi2Component c, fmi2StatusKind, fmi2Integer*) {
    return onInstance(c, FmuCall::GetStatus, "fmi2GetIntegerStatus",
                      [](CoSimInstance&) { return FmiStatus::Discard; });
}

// The query belongs to a step that ended with Discard. doStep returns either OK or an error, so
// the answer for fmi2Terminated is a constant false.
FMI_EXPORT fmi2Status fmi2GetBooleanStatus(fmi2Component c, fmi2StatusKind kind,
                                           fmi2Boolean* value) {
    return onInstance(c, FmuCall::GetStatus, "fmi2GetBooleanStatus", [&](CoSimInstance&) {
        if (kind != fmi2Terminated || value == nullptr) {
            return FmiStatus::Discard;
        }
        *value = fmi2False;
        return FmiStatus::OK;
    });
}

FMI_EXPORT fmi2Status fmi2GetStringStatus(fmi2Component c, fmi2StatusKind, fmi2String*) {
    return onInstance(c, FmuCall::GetStatus, "fmi2GetStringStatus",
                      [](CoSimInstance&) { return FmiStatus::Discard; });
}

} // extern "C"

// The definitions have the declared types.
static_assert(std::is_same_v<decltype(fmi2Instantiate), fmi2InstantiateTYPE>);
// With C linkage the linker does not compare parameter lists, so a definition that strays from the
// standard's function type would go unnoticed until an importer called it. These checks stop the
// build instead.
static_assert(std::is_same_v<decltype(fmi2DoStep), fmi2DoStepTYPE>);
static_assert(std::is_same_v<decltype(fmi2GetReal), fmi2GetRealTYPE>);
static_assert(std::is_same_v<decltype(fmi2SetReal), fmi2SetRealTYPE>);
static_assert(std::is_same_v<decltype(fmi2SetupExperiment), fmi2SetupExperimentTYPE>);
static_assert(std::is_same_v<decltype(fmi2GetFMUstate), fmi2GetFMUstateTYPE>);
static_assert(std::is_same_v<decltype(fmi2DeSerializeFMUstate), fmi2DeSerializeFMUstateTYPE>);
static_assert(std::is_same_v<decltype(fmi2SerializeFMUstate), fmi2SerializeFMUstateTYPE>);
static_assert(std::is_same_v<decltype(fmi2SetDebugLogging), fmi2SetDebugLoggingTYPE>);
