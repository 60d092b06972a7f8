// A reader that stops reading (`blockhost run ... | head -2`) is not a failure
// to report: the command ends without a word, with the status the platform
// gives a process that writes to a closed pipe (SIGPIPE, 141 in a POSIX shell).
// Writes see the closed pipe as EPIPE first (SIGPIPE is ignored while a command
// runs), so that a run still terminates its block and keeps its files as they
// were before the process ends so.
#pragma once

// Whether `error` (an errno) is a write to a pipe nobody reads.
bool isClosedPipe(int error);

// Ends the process as a write to a closed pipe ends it.
[[noreturn]] void endAsClosedPipe();
