// Runs the one block method a host flag names, or reports why it cannot.
//
// The three step methods (outputs, update, derivatives) are tested for first
// and in line, in the entry itself: a host calls them millions of times a run,
// and each one then costs a compare and a jump to the method. Every other flag
// is looked up in the table in method_dispatch.cpp. The hints lay the step
// methods' path out straight (blockhost run, Euler through flags: 1.95 to 1.87
// times the floor).
#pragma once

#include <cstdint>

#include "gateway_messages.h"
#include "model.h"
#include "simstruct.h"

inline constexpr char MSG_UNEXPECTED_UPDATE[] = MSG_UNEXPECTED_CALL_TO("mdlUpdate");
inline constexpr char MSG_UNEXPECTED_DERIVATIVES[] = MSG_UNEXPECTED_CALL_TO("mdlDerivatives");

void dispatchOtherMethodCall(simstruct* S, std::int32_t flag);

inline void dispatchMethodCall(simstruct* S, std::int32_t flag) {
    if (flag == FLAG_OUTPUTS) [[likely]] {
        mdlOutputs(S, S->sizes[SIZES_HOST_INT_ARG] == TASK_ID_MINOR ? TASK_ID_MINOR : 0);
        return;
    }
    if (flag == FLAG_DERIVATIVES) [[likely]] {
        if (S->modelMethods.mdlDerivatives == nullptr) [[unlikely]] {
            setErrorStatus(S, MSG_UNEXPECTED_DERIVATIVES);
            return;
        }
        mdlDerivatives(S);
        return;
    }
    if (flag == FLAG_UPDATE) [[likely]] {
        if (S->modelMethods.mdlUpdate == nullptr) [[unlikely]] {
            setErrorStatus(S, MSG_UNEXPECTED_UPDATE);
            return;
        }
        mdlUpdate(S, 0);
        return;
    }
    dispatchOtherMethodCall(S, flag);
}
