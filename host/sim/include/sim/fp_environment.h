// The floating-point environment a module call must leave as it found it: the
// rounding mode, the exception masks, flush-to-zero and denormals-are-zero (of
// SSE, and of the x87 unit, which has no flush modes). A call that changes it
// is noted, and the environment is put back for the calls after it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct FpEnvironment {
    std::uint32_t sse = 0; // MXCSR without its sticky exception flags
    std::uint32_t x87 = 0; // the x87 control word

    static FpEnvironment now();
    void restore() const;
    bool operator==(const FpEnvironment&) const = default;
};

// "the rounding mode from to-nearest to upward", "flush-to-zero set", ...: the
// first setting that differs. Empty when none does.
std::string describeFpChange(const FpEnvironment& before, const FpEnvironment& after);

struct FpChange {
    std::int32_t flag = 0; // the method flag of the call; 0 for a command-line call
    std::string text;      // "flag 104 changed the floating-point environment: ..."
};

// Compares the environment with `before` after a module call with `flag`: a
// change is kept (the first in this process) and undone.
void checkFpEnvironmentAfter(std::int32_t flag, const FpEnvironment& before);

// The first change a module call made in this process, if any.
const std::optional<FpChange>& firstFpChange();

// Forgets it, for a process that runs several checks in turn.
void forgetFpChange();
