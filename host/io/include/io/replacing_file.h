// An output file that replaces its target only once it is complete: it is
// written under a temporary name beside the target and renamed over it at the
// end, so a run that fails leaves an existing file as it was. A target that
// exists and is not a regular file (a device, a pipe) is written in place, and
// so is a path that names one of the process's open descriptors (/dev/stdout,
// /dev/fd/N: see descriptorNamed), through a copy of it. A link is written
// through to the file its chain of links ends at, there or not.
// Temporary files that killed runs left beside the target are removed as the
// next one is made (see temporary_names.h).
#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "sim/stop_request.h"

// Removes the temporary file of every ReplacingFile still open, for an end of
// the process that skips their destructors (the module calling exit inside a
// block call). Not for a signal handler.
void removeOpenTemporaries() noexcept;
// The same from a signal handler: only unlink, over names kept for it
// beforehand (the first few open files, which is every file a command opens).
void removeOpenTemporariesFromSignal() noexcept;

class ReplacingFile {
  public:
    ReplacingFile() = default;
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;
    ~ReplacingFile() { discard(); }

    // Creates the temporary file for `target` and opens it for writing; returns
    // why it cannot (a directory, a folder that cannot be written), or nothing.
    // A pipe is opened once a process reads it; `stop`, when given, ends
    // that wait.
    std::optional<std::string> open(const std::string& target, const StopRequest* stop = nullptr);
    std::FILE* stream() const { return stream_; }
    // Where the content goes until commit(): the temporary file, or the target
    // when it is written in place.
    const std::string& writtenPath() const { return written_; }
    // Closes the stream, flushing it; returns why that failed, or nothing.
    std::optional<std::string> close();
    // Closes and puts the file in the target's place; returns why it failed.
    std::optional<std::string> commit();
    // Closes and removes the temporary file; the target is left as it was.
    void discard();

  private:
    std::string target_;
    std::string written_;
    std::FILE* stream_ = nullptr;
    bool inPlace_ = false;
    bool open_ = false; // a temporary file exists and is neither committed nor removed
};
