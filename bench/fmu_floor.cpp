// Built without vectorisation, as the session's step loop is: the equations
// store the slopes one by one, and a two-wide load of them would stall.
#include "fmu_floor.h"

#include <cmath>

#include "limit.h"

namespace fmu_floor {
namespace {

// What the block sees: where its states are, where its slopes go, its input
// and its output.
struct Record {
    // Points into the owning Instance, at x or at stage, and rk4 moves it between stages. Whoever
    // calls outputs must have it back on x first.
    const double* states;
    double* slopes;
    double u;
    double y;
};

[[gnu::noinline]] void outputs(Record& r) {
    const limit::State x{r.states[0], r.states[1]};
    r.y = limit::Inline::output(x);
}

// The two products are summed before u is added, in the same order as limit::Inline::derivatives.
// Regrouping could change the last bits and break the bitwise comparison of y.
[[gnu::noinline]] void derivatives(Record& r) {
    const double a = -5.0 * r.states[0];
    const double b = -100.0 * r.states[1];
    const double s = a + b;
    r.slopes[0] = r.u + s;
    r.slopes[1] = r.states[0];
}

enum class Mode { Step, Failed };

} // namespace

struct Instance {
    Mode mode = Mode::Step;
    double dt = 0.0;
    // The last accepted h and its step count change together, so a repeated h can reuse the count
    // without a division.
    double lastH = 0.0;
    std::int64_t lastCount = 0;
    Record record{};
    double x[2] = {0.0, 0.0};
    double stage[2] = {0.0, 0.0};
    double k[4][2] = {};
};

namespace {

// Classic Runge-Kutta in the host stepper's form (limit::rk4Step), the
// record pointed at each stage's state and slopes.
void rk4(Instance& c) {
    constexpr double b0 = 1.0 / 6.0;
    constexpr double b1 = 1.0 / 3.0;
    constexpr double b2 = 1.0 / 3.0;
    constexpr double b3 = 1.0 / 6.0;
    const double dt = c.dt;
    Record& r = c.record;
    double* x = c.x;
    double* t = c.stage;
    r.states = x;
    r.slopes = c.k[0];
    derivatives(r);
    for (int i = 0; i < 2; ++i) {
        t[i] = 1.0 * x[i] + (0.5 * dt) * c.k[0][i];
    }
    // Stages two to four all read this one buffer. It can be overwritten in place because each
    // derivatives call has already stored its slopes in k.
    r.states = t;
    r.slopes = c.k[1];
    derivatives(r);
    for (int i = 0; i < 2; ++i) {
        // The zero-weighted term stays because the generic stepper has it too. Dropping it could
        // alter signed zeros or non-finite results.
        t[i] = 1.0 * x[i] + (0.0 * dt) * c.k[0][i] + (0.5 * dt) * c.k[1][i];
    }
    r.slopes = c.k[2];
    derivatives(r);
    for (int i = 0; i < 2; ++i) {
        t[i] =
            1.0 * x[i] + (0.0 * dt) * c.k[0][i] + (0.0 * dt) * c.k[1][i] + (1.0 * dt) * c.k[2][i];
    }
    r.slopes = c.k[3];
    derivatives(r);
    for (int i = 0; i < 2; ++i) {
        x[i] = 1.0 * x[i] + (b0 * dt) * c.k[0][i] + (b1 * dt) * c.k[1][i] + (b2 * dt) * c.k[2][i] +
               (b3 * dt) * c.k[3][i];
    }
    // The outputs call that follows must read the new state, not the fourth stage's.
    r.states = x;
}

Instance* instantiate(double internalStep) {
    auto* c = new Instance;
    c->dt = internalStep;
    c->record.states = c->x;
    // Makes y readable before the first step. The slopes pointer stays null until rk4 sets it.
    outputs(c->record);
    return c;
}

void freeInstance(Instance* c) {
    delete c;
}

// Stops at the first reference other than U, leaving earlier values applied. Callers take 0 as
// success.
int setReal(Instance* c, const std::uint32_t vr[], std::size_t n, const double values[]) {
    if (c == nullptr || c->mode != Mode::Step) {
        return 3;
    }
    for (std::size_t i = 0; i < n; ++i) {
        switch (vr[i]) {
        case U:
            c->record.u = values[i];
            break;
        default:
            return 3;
        }
    }
    return 0;
}

int getReal(Instance* c, const std::uint32_t vr[], std::size_t n, double values[]) {
    if (c == nullptr) {
        return 3;
    }
    for (std::size_t i = 0; i < n; ++i) {
        switch (vr[i]) {
        case U:
            values[i] = c->record.u;
            break;
        case Y:
            // This is y as last stored by a step or by instantiate; setting u alone does not
            // refresh it.
            values[i] = c->record.y;
            break;
        default:
            return 3;
        }
    }
    return 0;
}

int doStep(Instance* c, double, double h) {
    if (c == nullptr || c->mode != Mode::Step) {
        return 3;
    }
    std::int64_t count = c->lastCount;
    if (h != c->lastH) [[unlikely]] {
        const double steps = std::nearbyint(h / c->dt);
        // The negated range test also refuses NaN, and the upper bound keeps the count exact in a
        // double. With dt 0.001, h = 0.01 gives 10 steps, while h = 0.0015 is 0.0005 away from any
        // whole count and is refused.
        if (!(steps >= 1.0 && steps < 9e15) || std::fabs(steps * c->dt - h) > 1e-9 * h) {
            return 3;
        }
        count = static_cast<std::int64_t>(steps);
        c->lastH = h;
        c->lastCount = count;
    }
    for (std::int64_t i = 0; i < count; ++i) {
        rk4(*c);
        // Runs after every internal step, so ten times in a call of ten steps, where inlineDoStep
        // forms y once at the end.
        outputs(c->record);
    }
    return 0;
}

// The same step with the equations written in line: the states in locals
// for the whole call, no record between the stepper and the equations.
int inlineDoStep(Instance* c, double, double h) {
    if (c == nullptr || c->mode != Mode::Step) {
        return 3;
    }
    std::int64_t count = c->lastCount;
    if (h != c->lastH) {
        const double steps = std::nearbyint(h / c->dt);
        if (!(steps >= 1.0 && steps < 9e15) || std::fabs(steps * c->dt - h) > 1e-9 * h) {
            return 3;
        }
        count = static_cast<std::int64_t>(steps);
        c->lastH = h;
        c->lastCount = count;
    }
    limit::State x{c->x[0], c->x[1]};
    const double u = c->record.u;
    for (std::int64_t i = 0; i < count; ++i) {
        limit::rk4Step<limit::Inline>(x, u, c->dt);
    }
    // The state goes back to the instance only after the loop, ready for the next call to resume
    // from.
    c->x[0] = x[0];
    c->x[1] = x[1];
    c->record.y = limit::Inline::output(x);
    return 0;
}

} // namespace

const Calls& calls() {
    static const Calls table{instantiate, freeInstance, setReal, getReal, doStep};
    return table;
}

const Calls& inlineCalls() {
    // Only doStep differs from the other table, so both work on the same Instance layout.
    static const Calls table{instantiate, freeInstance, setReal, getReal, inlineDoStep};
    return table;
}

} // namespace fmu_floor
