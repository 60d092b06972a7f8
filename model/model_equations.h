// The block's equations, dx0/dt = u + (A00*x0 + A01*x1), dx1/dt = x0 and
// y = C0*x0 + C1*x1, each evaluated one operation at a time in the written
// order (the build forbids contraction). The block's methods compute with them,
// and the check battery expects their values bit for bit.
#pragma once

#include "model_constants.h"

inline double modelOutput(double x0, double x1) {
    const double p = MODEL_C0 * x0;
    const double q = MODEL_C1 * x1;
    return p + q;
}

inline double modelSlope0(double u, double x0, double x1) {
    const double a = MODEL_A00 * x0;
    const double b = MODEL_A01 * x1;
    const double s = a + b;
    return u + s;
}

inline double modelSlope1(double x0) {
    return x0;
}
