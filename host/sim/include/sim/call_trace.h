// A log of every method call the host makes and what the block reported.
#pragma once

#include <cstdint>
#include <cstdio>

class HostBlock;

class CallTrace {
  public:
    virtual ~CallTrace() = default;
    // After each call: the flag, the simulated time and the block's report (null for none).
    virtual void onCall(std::int32_t flag, double time, const char* report) = 0;
};

// Writes one line per call to a stream (standard error for --trace).
class StreamTrace final : public CallTrace {
  public:
    explicit StreamTrace(std::FILE* stream) : stream_(stream) {}
    // Each line then also shows the block's inputs u, states x (those the call
    // saw) and outputs y, once the block has them (--trace=values).
    void showValues(HostBlock& block) { block_ = &block; }
    void onCall(std::int32_t flag, double time, const char* report) override;

  private:
    void printValues();

    std::FILE* stream_;
    HostBlock* block_ = nullptr;
};
