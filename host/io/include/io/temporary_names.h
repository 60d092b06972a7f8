// The names of the temporary files an output is written to before it replaces
// its target: TARGET~PID-XXXXXXXX.tmp, the writing process's number and a
// random word. A run that is killed (SIGKILL, a second interrupt, a power cut)
// leaves its file behind; the next run to the same target removes every such
// file whose process is gone.
#pragma once

#include <string>

// A fresh temporary name for `target`, beside it.
std::string temporaryNameFor(const std::string& target);

// Removes the temporary files beside `target` that runs which no longer exist
// left behind. A file of a live process, of another machine's process that
// still holds it locked, or that is not a regular file is left alone.
void removeStaleTemporaries(const std::string& target);

// Marks the temporary file open on `fd` as held by this process (a lock that
// ends with the process), so that no other run takes it for stale.
void holdTemporary(int fd);
