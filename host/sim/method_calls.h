// How the host reaches the block's methods. The run lifecycle and the step loop
// make every call through this seam, so that another way of calling (straight
// through the record's method slots, say) is one more implementation here.
#pragma once

#include <cstdint>

#include "host_block.h"

class MethodCalls {
  public:
    virtual ~MethodCalls() = default;
    // Runs the method `flag` names; its report, if any, is in the block's errorStatus.
    virtual void call(std::int32_t flag) = 0;
};

// Every method through the module's entry, by flag: the way a block host calls.
class FlagCalls final : public MethodCalls {
  public:
    explicit FlagCalls(HostBlock& block) : block_(block) {}
    void call(std::int32_t flag) override { block_.callFlag(flag); }

  private:
    HostBlock& block_;
};
