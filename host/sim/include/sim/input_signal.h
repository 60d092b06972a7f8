// What the step loop samples to feed the block's input ports. The signals
// themselves (steps, sines, tables, ...) are made in host/io.
#pragma once

#include <string>

class InputSignal {
  public:
    virtual ~InputSignal() = default;
    virtual double at(double t) const = 0;
    // The --input text it was made from, with every parameter spelled out.
    virtual std::string describe() const = 0;
};
