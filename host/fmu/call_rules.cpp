#include "fmu/call_rules.h"

namespace {

// FMI 2.0 Co-Simulation: the columns are instantiated, initializationMode,
// stepComplete, terminated and error. Values read in the error state are for
// debugging only; after an error the standard allows the state calls, reset,
// free and logging alone.
constexpr CallTable FMI2{{
    /* SetDebugLogging     */ {true, true, true, true, true},
    /* Reset               */ {true, true, true, true, true},
    /* SetupExperiment     */ {true, false, false, false, false},
    /* EnterInitialization */ {true, false, false, false, false},
    /* ExitInitialization  */ {false, true, false, false, false},
    /* Terminate           */ {false, false, true, false, false},
    /* GetValues           */ {false, true, true, true, true},
    /* SetValues           */ {true, true, true, false, false},
    /* GetState            */ {true, true, true, true, true},
    /* SetState            */ {true, true, true, true, true},
    /* DoStep              */ {false, false, true, false, false},
    /* GetStatus           */ {false, false, true, true, false},
    /* NotOffered          */ {false, false, false, false, false},
}};

// FMI 3.0 Co-Simulation without event mode: the columns are Instantiated,
// Initialization Mode, Step Mode, Terminated and Terminated after an error.
// Every one lies in the super state where the FMU state, logging, reset and
// free are always allowed.
constexpr CallTable FMI3{{
    /* SetDebugLogging     */ {true, true, true, true, true},
    /* Reset               */ {true, true, true, true, true},
    /* SetupExperiment     */ {false, false, false, false, false},
    /* EnterInitialization */ {true, false, false, false, false},
    /* ExitInitialization  */ {false, true, false, false, false},
    /* Terminate           */ {false, false, true, false, false},
    /* GetValues           */ {false, true, true, true, true},
    /* SetValues           */ {true, true, true, false, false},
    /* GetState            */ {true, true, true, true, true},
    /* SetState            */ {true, true, true, true, true},
    /* DoStep              */ {false, false, true, false, false},
    /* GetStatus           */ {false, false, false, false, false},
    /* NotOffered          */ {false, false, false, false, false},
}};

} // namespace

const CallTable& callTable(FmiVersion version) {
    return version == FmiVersion::Two ? FMI2 : FMI3;
}

const char* modeName(FmiVersion version, FmuMode mode) {
    static constexpr const char* TWO[FMU_MODE_COUNT] = {"instantiated", "initializationMode",
                                                        "stepComplete", "terminated", "error"};
    static constexpr const char* THREE[FMU_MODE_COUNT] = {"Instantiated", "Initialization Mode",
                                                          "Step Mode", "Terminated",
                                                          "Terminated (after an error)"};
    return (version == FmiVersion::Two ? TWO : THREE)[static_cast<int>(mode)];
}
