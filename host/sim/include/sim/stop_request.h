// A request from outside the step loop to end it once the current step's sample
// is recorded: from a signal handler, or from a recorder whose file can no longer
// be written. The loop reads it once per step; setting it is async-signal-safe.
#pragma once

#include <atomic>

class StopRequest {
  public:
    // Reasons other than a signal's number.
    static constexpr int WRITE_FAILED = -1;

    void request(int reason) noexcept {
        int none = 0; // the first reason stays
        reason_.compare_exchange_strong(none, reason, std::memory_order_relaxed);
    }
    // 0 while nothing asked the loop to stop.
    int reason() const noexcept { return reason_.load(std::memory_order_relaxed); }

  private:
    std::atomic<int> reason_{0};
    static_assert(std::atomic<int>::is_always_lock_free);
};
