// An FMU's binary as an importer of ours sees it (fmu_import, the tests):
// loaded, its calls looked up by name, and what it logs recorded.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "fmu/fmi2_declarations.h"
#include "fmu/fmi3_declarations.h"
#include "platform/dynamic_library.h"

namespace importer {

// What the FMU sent to the logger.
struct LogRecord {
    int status;
    std::string category;
    std::string message;
};

struct Log {
    std::vector<LogRecord> records;
    // Run after each record, inside the logger: an importer that calls back.
    std::function<void()> onRecord;
    // The record is stored before the callback runs, so onRecord finds it at records.back(). With
    // no onRecord set, the record is just kept.
    void add(LogRecord record) {
        records.push_back(std::move(record));
        if (onRecord) {
            onRecord();
        }
    }
    // Searches the messages only, by exact case; an empty text matches once there is any record.
    bool mentions(const std::string& text) const {
        for (const LogRecord& r : records) {
            if (r.message.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
};

// FMI 2.0 passes a printf format with its arguments, so the message is expanded here before it is
// recorded. The instance name is left out.
inline void fmi2Logger(fmi2ComponentEnvironment environment, fmi2String, fmi2Status status,
                       fmi2String category, fmi2String message, ...) {
    // vsnprintf keeps at most 1023 characters and the closing NUL; a longer message is cut, not
    // refused.
    char text[1024];
    va_list args;
    va_start(args, message);
    std::vsnprintf(text, sizeof text, message, args);
    va_end(args);
    static_cast<Log*>(environment)->add({status, category, text});
}

// FMI 3.0 hands over a finished message, so a '%' in it is kept as it is.
inline void fmi3Logger(fmi3InstanceEnvironment environment, fmi3Status status, fmi3String category,
                       fmi3String message) {
    static_cast<Log*>(environment)->add({status, category, message});
}

// F is a function type, not a pointer to one. A missing symbol throws, so an Fmi2 or Fmi3 is
// constructed with every pointer set or not at all.
template <class F> F* lookUp(const DynamicLibrary& library, const char* name) {
    void* symbol = library.symbol(name);
    if (symbol == nullptr) {
        throw std::runtime_error(std::string("the binary does not export ") + name);
    }
    return reinterpret_cast<F*>(symbol);
}

// The type and the exported name both come from the member's name: FMI_CALL(fmi2Reset) gives
// fmi2ResetTYPE* fmi2Reset = lookUp<fmi2ResetTYPE>(library, "fmi2Reset").
#define FMI_CALL(name) name##TYPE* name = lookUp<name##TYPE>(library, #name)

struct Fmi2 {
    // Must stay the first member: members are initialised in the order they are declared, and each
    // pointer below is looked up in it.
    DynamicLibrary library;
    explicit Fmi2(const std::string& path) : library(open(path)) {}
    static DynamicLibrary open(const std::string& path) {
        DynamicLibrary library;
        std::string reason;
        if (!library.open(path, reason)) {
            throw std::runtime_error("cannot load " + path + ": " + reason);
        }
        return library;
    }
    FMI_CALL(fmi2GetVersion);
    FMI_CALL(fmi2GetTypesPlatform);
    FMI_CALL(fmi2SetDebugLogging);
    FMI_CALL(fmi2Instantiate);
    FMI_CALL(fmi2FreeInstance);
    FMI_CALL(fmi2SetupExperiment);
    FMI_CALL(fmi2EnterInitializationMode);
    FMI_CALL(fmi2ExitInitializationMode);
    FMI_CALL(fmi2Terminate);
    FMI_CALL(fmi2Reset);
    FMI_CALL(fmi2GetReal);
    FMI_CALL(fmi2SetReal);
    FMI_CALL(fmi2GetFMUstate);
    FMI_CALL(fmi2SetFMUstate);
    FMI_CALL(fmi2FreeFMUstate);
    FMI_CALL(fmi2SerializedFMUstateSize);
    FMI_CALL(fmi2SerializeFMUstate);
    FMI_CALL(fmi2DeSerializeFMUstate);
    FMI_CALL(fmi2DoStep);
    FMI_CALL(fmi2GetRealStatus);
};

struct Fmi3 {
    DynamicLibrary library;
    explicit Fmi3(const std::string& path) : library(Fmi2::open(path)) {}
    FMI_CALL(fmi3GetVersion);
    FMI_CALL(fmi3SetDebugLogging);
    FMI_CALL(fmi3InstantiateCoSimulation);
    FMI_CALL(fmi3InstantiateModelExchange);
    FMI_CALL(fmi3FreeInstance);
    FMI_CALL(fmi3EnterInitializationMode);
    // These three share one function type that is not named after them, so FMI_CALL, which builds
    // the type from the name, cannot declare them.
    fmi3InstanceCallTYPE* fmi3ExitInitializationMode =
        lookUp<fmi3InstanceCallTYPE>(library, "fmi3ExitInitializationMode");
    fmi3InstanceCallTYPE* fmi3Terminate = lookUp<fmi3InstanceCallTYPE>(library, "fmi3Terminate");
    fmi3InstanceCallTYPE* fmi3Reset = lookUp<fmi3InstanceCallTYPE>(library, "fmi3Reset");
    fmi3GetTYPE<fmi3Float64>* fmi3GetFloat64 =
        lookUp<fmi3GetTYPE<fmi3Float64>>(library, "fmi3GetFloat64");
    fmi3SetTYPE<fmi3Float64>* fmi3SetFloat64 =
        lookUp<fmi3SetTYPE<fmi3Float64>>(library, "fmi3SetFloat64");
    FMI_CALL(fmi3GetFMUState);
    FMI_CALL(fmi3SetFMUState);
    FMI_CALL(fmi3FreeFMUState);
    FMI_CALL(fmi3SerializedFMUStateSize);
    FMI_CALL(fmi3SerializeFMUState);
    FMI_CALL(fmi3DeserializeFMUState);
    FMI_CALL(fmi3DoStep);
};

#undef FMI_CALL

} // namespace importer
