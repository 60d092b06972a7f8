// The importer's logger is the one way back into an instance while one of its
// calls is in progress: the call logs, and the logger calls the FMU again. Such
// a nested call would run the block's lifecycle inside itself (a terminate in
// the middle of a step, a step inside a step, the instance freed under the
// call that logs), so every call an instance is made from inside its logger
// is refused, with an error status and without touching the instance; freeing
// it there is refused too and leaves it alive. The refusal is logged once the
// logger has returned, so that a logger that always calls back cannot loop.
//
// Both versions' API layers keep one guard per instance, call the logger
// through it, and ask it first at every entry that reaches the instance.
#pragma once

#include <string>
#include <utility>

#include "fmu/cosim_instance.h"

class LoggerGuard {
  public:
    // True while the instance's logger runs: the entry then refuses its call.
    bool logging() const { return logging_; }

    // The refusal of a nested call `name`: error for the caller, logged after.
    FmiStatus refuse(const char* name) {
        if (refused_ == nullptr) {
            refused_ = name;
        }
        return FmiStatus::Error;
    }

    // Calls `logger` with the instance's calls shut meanwhile (the fast paths
    // that answer values before the entry's test then fall through to it),
    // then logs what it refused. `instance` is null while it is being made,
    // when the importer has no handle to call back with.
    template <class Logger> void call(CoSimInstance* instance, Logger logger) {
        if (logging_) {
            return; // a refusal's own report, should the logger log again
        }
        struct Shut {
            LoggerGuard& guard;
            CoSimInstance* instance;
            unsigned admitted;
            ~Shut() {
                if (instance != nullptr) {
                    instance->reopenCalls(admitted);
                }
                guard.logging_ = false;
            }
        } shut{*this, instance, instance != nullptr ? instance->shutCalls() : 0u};
        logging_ = true;
        logger();
    }

    // After the logger returned: the refusal of the first nested call, if any.
    void reportRefusal(CoSimInstance* instance) {
        if (refused_ == nullptr || instance == nullptr || reporting_) {
            refused_ = nullptr;
            return;
        }
        const char* name = std::exchange(refused_, nullptr);
        reporting_ = true;
        instance->log(FmiStatus::Error, LOG_STATUS_ERROR,
                      std::string(name) +
                          " was called from inside the logger while another call of this "
                          "instance was in progress: refused");
        reporting_ = false;
        refused_ = nullptr; // calls refused while that report was logged are not reported again
    }

  private:
    bool logging_ = false;
    bool reporting_ = false;
    const char* refused_ = nullptr;
};
