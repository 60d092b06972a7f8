/*
 * A module's failure comes back as text whether it raised a message or threw, so callers of
 * Module::call handle one kind of error.
 */
#include "sim/module.h"

#include "sim/fp_environment.h"

std::string moduleExceptionText(const std::exception_ptr& error) {
    try {
        // An exception_ptr gives no access to its exception; rethrowing lets the handlers sort it
        // by type.
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return std::string("the module threw a C++ exception: ") + e.what();
    } catch (...) {
        return "the module threw a C++ exception that is no std::exception";
    }
}

std::optional<std::string> Module::call(int nlhs, mxArray* plhs[], int nrhs,
                                        const mxArray* prhs[]) const {
    const char* message = nullptr;
    // Taken before the entry runs, so that both ways out, return and throw, are checked against
    // it.
    const FpEnvironment before = FpEnvironment::now();
    try {
        message = mexCallEntry(entry_, nlhs, plhs, nrhs, prhs);
    } catch (...) {
        checkFpEnvironmentAfter(0, before);
        return moduleExceptionText(std::current_exception());
    }
    checkFpEnvironmentAfter(0, before); // command-line calls carry FLAG 0
    if (message != nullptr) {
        return std::string(message);
    }
    return std::nullopt;
}
