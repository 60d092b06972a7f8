// The signal the host feeds the block's input ports, chosen with --input:
//   step[:AMPLITUDE,TIME]            AMPLITUDE from TIME on, 0 before (1, 0)
//   pulse[:AMPLITUDE,PERIOD,WIDTH]   AMPLITUDE for the first WIDTH s of every PERIOD (1, 1, 0.5)
//   sine[:AMPLITUDE,FREQUENCY,PHASE] AMPLITUDE*sin(2*pi*FREQUENCY*t + PHASE) (1, 1 Hz, 0 rad)
//   ramp[:SLOPE,TIME]                SLOPE*(t - TIME) from TIME on, 0 before (1, 0)
//   chirp[:F0,F1,DURATION]           unit sine sweeping linearly from F0 to F1 Hz over
//                                    DURATION s, then staying at F1 (0.1, 10, 10)
//   constant[:VALUE]                 VALUE (1)
//   csv:FILE                         a table with columns time,u (see csv_input.h)
// Parameters left out take the defaults in brackets.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

class InputError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

enum class Interpolation { Hold, Linear };

class InputSignal {
  public:
    virtual ~InputSignal() = default;
    virtual double at(double t) const = 0;
    // The --input text it was made from, with every parameter spelled out.
    virtual std::string describe() const = 0;
};

// Throws InputError for an unknown kind, a bad parameter or an unreadable table.
std::unique_ptr<InputSignal> makeInputSignal(std::string_view signal,
                                             Interpolation interpolation = Interpolation::Hold);
