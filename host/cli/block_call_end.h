// How a command that calls the block (run, info, linearize, bode) ends when
// the block ends the process from inside one of its calls, rather than with
// no word at all:
// - a crash (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) prints one line naming
//   the command, the call in progress (flag and method) and the simulation
//   time, then ends the process with the signal's own status. The handler
//   does only what is async-signal-safe: the temporary files are left, named
//   so that the next run to the same target removes them;
// - the module calling exit (exit(0) in a method) prints the same line,
//   removes the command's temporary files and ends with status 1.
// Not for check, whose checks run in children that the battery watches.
#pragma once

// `command` ("blockhost run") leads the line; a literal, alive for ever.
void watchBlockCalls(const char* command);
