// The help texts of blockhost run that are longer than a line: the input
// signals with their units, and the footer with examples and exit statuses.
// help_formatter.h lays them out: a signal is a term, its text goes beside or
// under it.
#pragma once

// Two compile-time strings, kept in a header as inline constexpr so that every source that
// includes it shares one definition. The first is built from adjacent literals that the compiler
// joins: a \n ends a signal's entry, and a piece without one runs on into the next, so it needs
// its own trailing space or two words would fuse. Parameters are read by position and can be
// dropped from the end: sine:1,2 is amplitude 1 at 2 Hz with PHASE left at 0. An impulse of area 1
// over a 0.01 s sample is 100 high.
inline constexpr const char* INPUT_HELP =
    "Input signal (default: 0 throughout); parameters left out take the defaults in "
    "brackets:\n"
    "  step[:AMPLITUDE,TIME]           AMPLITUDE from TIME s on, 0 before [1,0]\n"
    "  impulse[:AREA,TIME]             a pulse one input sample wide (the input ports' sample "
    "time, or the step for continuous inputs) of area AREA, from the first sample at or "
    "after TIME s [1,0]\n"
    "  pulse[:AMPLITUDE,PERIOD,WIDTH]  AMPLITUDE for the first WIDTH s of every PERIOD s "
    "[1,1,0.5]\n"
    "  sine[:AMPLITUDE,HZ,PHASE]       AMPLITUDE*sin(2*pi*HZ*t + PHASE), PHASE in rad "
    "[1,1,0]\n"
    "  ramp[:SLOPE,TIME]               SLOPE per s from TIME s on, 0 before [1,0]\n"
    "  chirp[:F0,F1,DURATION]          unit sine whose frequency sweeps linearly from F0 to "
    "F1 Hz over DURATION s, then stays at F1 [0.1,10,10]\n"
    "  constant[:VALUE]                VALUE throughout [1]\n"
    "  csv:FILE                        a table with the columns time (or t, Time [s]; else "
    "the first column) and u, in any case, separated by commas, semicolons or tabs; # lines "
    "are comments, other columns are ignored; csv:- reads standard input. Its first row must "
    "lie at or before --start; after its last row the last value holds\n"
    "Signal kinds, solvers and the values of --interp, --calls, --trace and --plot-signals "
    "are read in any case.";

// A raw string: line breaks and backslashes reach the user as typed here. The printf example
// depends on that, since in an ordinary literal its \n would become real line breaks and the
// command could not be pasted into a shell. The text ends at the first closing parenthesis
// followed by a double quote, so that pair must not occur inside it. The wording "not reached" and
// "not yet reached" repeats what StepInfoReport::print writes, and 130 and 143 are 128 + 2 and 128
// + 15 from exitStatusOfSignal; change them together.
inline constexpr const char* RUN_FOOTER =
    R"(The samples' CSV has the columns time,u,y,x0,x1 (doubles in their shortest
round-trip form). It goes to standard output when no other output is asked
for; with --output, --plot or --stepinfo, only with --output -. When no output
is asked for and standard output is a terminal, the run prints a short summary
there instead (the steps, the final values, and that --output FILE or
--output - writes the samples); to a pipe or a file it writes the CSV. --stepinfo
prints each output's rise time, settling time, overshoot, peak and final value
for a step input (--json: as JSON), measured at every step in one pass, times
from the step's own time (given, with the peak's absolute time). A run that
ends before an output settles says "not reached" for the settling time and
"not yet reached" for a peak at its last sample, with a warning line on
standard error and status 0. --plot FILE.html writes one page that needs
nothing else (no gnuplot, no network): zoom, pan, the values under the pointer
and each curve on or off; FILE.svg and FILE.png are drawn with gnuplot. A run
of more than 4000 samples is thinned for the plot, keeping each slice's
extremes; the page says so.

Examples:
  blockhost run Zavik_sf.mexa64 --input step --stop 2 --output step.csv --plot step.html
  blockhost run Zavik_sf.mexa64 --input sine:1,2 --stop 5 --plot sine.svg --plot-signals u,y,x
  printf 'time,u\n0,0\n1,2\n' | blockhost run Zavik_sf.mexa64 --input csv:- --stop 3 --quiet
  blockhost run Zavik_sf.mexa64 --input step --stop 3 --stepinfo --json --quiet

Exit status: 0 the run completed; 1 the module reported an error or a value
became NaN or inf; 2 bad usage, unreadable input, a module that cannot be
loaded or an output that cannot be written; 130 and 143 an interrupt (SIGINT,
SIGTERM) ended the run, whose samples so far are kept; 141 standard output was
a pipe that closed.)";
