// Calls the built module through its exported entry, as a host does: the file
// is loaded, mexFunction looked up, and every call made through libmex.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mx/mx_host.h"
#include "sim/module.h"

struct ArrayDeleter {
    void operator()(mxArray* array) const { mxDestroyArray(array); }
};
using ArrayPtr = std::unique_ptr<mxArray, ArrayDeleter>;

inline ArrayPtr scalar(double value) {
    return ArrayPtr(mxCreateDoubleScalar(value));
}
inline ArrayPtr empty() {
    return ArrayPtr(mxCreateDoubleMatrix(0, 0, mxREAL));
}
inline ArrayPtr matrix(std::size_t rows, std::size_t cols, std::vector<double> values = {}) {
    ArrayPtr array(mxCreateDoubleMatrix(rows, cols, mxREAL));
    for (std::size_t i = 0; i < values.size() && i < rows * cols; ++i) {
        mxGetPr(array.get())[i] = values[i];
    }
    return array;
}

// The outcome of one call: the result array, or the error message the module ended it with.
struct CallOutcome {
    std::optional<std::string> message;
    ArrayPtr result;
    std::vector<double> values() const {
        std::vector<double> out;
        if (result != nullptr) {
            const double* data = mxGetPr(result.get());
            out.assign(data, data + mxGetNumberOfElements(result.get()));
        }
        return out;
    }
};

class ModuleTest : public ::testing::Test {
  protected:
    static const Module& module() {
        static const Module loaded(ZAVIK_MODULE_PATH);
        return loaded;
    }

    // A call with the given left-hand count and right-hand arguments.
    static CallOutcome call(int nlhs, const std::vector<const mxArray*>& rhs) {
        mxArray* lhs[2] = {nullptr, nullptr};
        CallOutcome outcome;
        outcome.message = module().call(nlhs, lhs, static_cast<int>(rhs.size()),
                                        const_cast<const mxArray**>(rhs.data()));
        outcome.result.reset(lhs[0]);
        return outcome;
    }

    // A command-line call: t, x, u, FLAG and any further arguments.
    static CallOutcome commandLine(const mxArray* x, const mxArray* flag,
                                   const std::vector<const mxArray*>& more = {}, int nlhs = 1) {
        ArrayPtr t = empty();
        ArrayPtr u = empty();
        std::vector<const mxArray*> rhs{t.get(), x, u.get(), flag};
        rhs.insert(rhs.end(), more.begin(), more.end());
        return call(nlhs, rhs);
    }
};

inline std::string identityMessage(const char* format) {
    std::string text(format);
    const std::string identity = "MEX level2 S-function \"Zavik_sf\"";
    text.replace(text.find("%s"), 2, identity);
    return text;
}
