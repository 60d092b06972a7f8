#include "sim/call_trace.h"

#include <fmt/format.h>

#include "sim/flag_names.h"

void StreamTrace::onCall(std::int32_t flag, double time, const char* report) {
    if (report == nullptr) {
        fmt::print(stream_, "trace: t={} flag {} {}\n", time, flag, methodNameOfFlag(flag));
    } else {
        fmt::print(stream_, "trace: t={} flag {} {} reported: {}\n", time, flag,
                   methodNameOfFlag(flag), report);
    }
}
