// How the step loop reaches the block's outputs, update and derivatives.
//
//   flags  every call through the module's entry by the flag protocol (104, 105,
//          106), as a block host calls; the default.
//   slots  the functions in the record's modelMethods slots, called directly, as
//          a host may once the first call has filled them.
//
// The calls made once per run (sample times, start, initial conditions,
// terminate) always use the flag protocol. Both kinds of step call are made
// inside the one call frame a run of steps holds open (HostBlock::runInFrame),
// so each costs the call itself and nothing more (step_loop.cpp).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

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
