// What the step loop samples to feed the block's input ports. The signals
// themselves (steps, sines, tables, ...) are made in host/io.
#pragma once

#include <optional>
#include <string>

class InputSignal {
  public:
    // A value and how long it lasts: the signal is `value` at every time from
    // the one sampled up to, not including, `until`.
    struct Held {
        double value;
        double until;
    };

    virtual ~InputSignal() = default;
    // Told once the run's time grid t0 + n*h is known, before the first sample:
    // a signal with edges then puts each edge on the step it falls on.
    virtual void alignTo(double /*start*/, double /*step*/) {}
    // Told once the block has started how often its input ports are sampled
    // (the longest of their periods and the step), from `start` on: a signal
    // one input sample wide takes that width.
    virtual void sampledEvery(double /*start*/, double /*period*/) {}
    virtual double at(double t) const = 0;
    // The value at t and until when it lasts, so that a loop need not sample a
    // signal that stands still. By default it lasts for t alone.
    virtual Held heldFrom(double t) const { return {at(t), t}; }
    // The --input text it was made from, with every parameter spelled out.
    virtual std::string describe() const = 0;
    // The signal in words with its units, for a plot's title ("step of 1 at t = 0 s").
    virtual std::string inWords() const { return describe(); }
    // The earliest time the signal has a value for, once aligned; nothing when
    // it has one at every time. A run that starts before it is refused.
    virtual std::optional<double> firstTime() const { return std::nullopt; }
};
