// How the step loop reaches the block's outputs, update and derivatives.
//
//   flags  every call through the module's entry by the flag protocol (104, 105,
//          106), as a block host calls; the default.
//   slots  the functions in the record's modelMethods slots, called directly, as
//          a host may once the first call has filled them.
//
// The calls made once per run (sample times, start, initial conditions,
// terminate) always use the flag protocol. Both kinds of step call are made
// inside the one call frame the step loop holds open (HostBlock::runInFrame),
// so each costs the call itself and nothing more.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "sim/host_block.h"

enum class CallPath { Flags, Slots };

inline constexpr std::string_view CALL_PATH_NAMES[] = {"flags", "slots"};

inline std::optional<CallPath> callPathNamed(std::string_view name) {
    if (name == CALL_PATH_NAMES[0]) {
        return CallPath::Flags;
    }
    if (name == CALL_PATH_NAMES[1]) {
        return CallPath::Slots;
    }
    return std::nullopt;
}

// Each call is handed the block's record, which the step loop holds anyway:
// the flag protocol reaches it through the module's entry, the slots are read
// from it. Passed rather than kept here, so that the loop keeps it in one
// register, not two (8 instructions an RK4 step fewer through slots).
struct FlagStepCalls {
    explicit FlagStepCalls(HostBlock& block)
        : outputsCall(block.stepFlagCall(FLAG_OUTPUTS)),
          updateCall(block.stepFlagCall(FLAG_UPDATE)),
          derivativesCall(block.stepFlagCall(FLAG_DERIVATIVES)) {}
    void outputs(simstruct&) const { outputsCall(); }
    void update(simstruct&) const { updateCall(); }
    void derivatives(simstruct&) const { derivativesCall(); }
    HostBlock::StepFlagCall outputsCall;
    HostBlock::StepFlagCall updateCall;
    HostBlock::StepFlagCall derivativesCall;
};

// The task ids are those the flag protocol passes for a host that sets
// hostIntArg to 0, as this host does.
struct SlotStepCalls {
    static void outputs(simstruct& S) { S.modelMethods.mdlOutputs(&S, 0); }
    static void update(simstruct& S) { S.modelMethods.mdlUpdate(&S, 0); }
    static void derivatives(simstruct& S) { S.modelMethods.mdlDerivatives(&S); }

    // Whether the slots the step loop would call are filled; when one is
    // empty, the loop uses the flag protocol, which answers as the block does.
    static bool canServe(const simstruct& S, bool needsUpdate, bool needsDerivatives) {
        const modelMethods& m = S.modelMethods;
        return m.mdlOutputs != nullptr && (!needsUpdate || m.mdlUpdate != nullptr) &&
               (!needsDerivatives || m.mdlDerivatives != nullptr);
    }
};
