// The signals the host feeds the block's input ports, chosen with --input:
//   step[:AMPLITUDE,TIME]            AMPLITUDE from TIME on, 0 before (1, 0)
//   impulse[:AREA,TIME]              AREA/T for one input sample T from TIME on (1, 0)
//   pulse[:AMPLITUDE,PERIOD,WIDTH]   AMPLITUDE for the first WIDTH s of every PERIOD (1, 1, 0.5)
//   sine[:AMPLITUDE,FREQUENCY,PHASE] AMPLITUDE*sin(2*pi*FREQUENCY*t + PHASE) (1, 1 Hz, 0 rad)
//   ramp[:SLOPE,TIME]                SLOPE*(t - TIME) from TIME on, 0 before (1, 0)
//   chirp[:F0,F1,DURATION]           unit sine sweeping linearly from F0 to F1 Hz over
//                                    DURATION s, then staying at F1 (0.1, 10, 10)
//   constant[:VALUE]                 VALUE (1)
//   csv:FILE                         a table with columns time and u (see csv_input.h)
// Parameters left out take the defaults in brackets.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "io/csv_input.h"
#include "io/input_error.h"
#include "sim/input_signal.h"

enum class Interpolation { Hold, Linear };

// The kind is read in any case (Step, CSV:FILE). A table's note (see
// InputTable) goes to `note` when given. Throws InputError for an unknown kind
// (naming the nearest), a bad parameter or an unreadable table.
std::unique_ptr<InputSignal> makeInputSignal(std::string_view signal,
                                             Interpolation interpolation = Interpolation::Hold,
                                             CsvSeparator separator = CsvSeparator::Detect,
                                             std::string* note = nullptr);
