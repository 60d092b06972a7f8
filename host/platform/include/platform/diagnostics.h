// Diagnostics (error lines, notes, the call trace, the progress bar) for
// standard error or another stream a user reads: written as far as the stream
// takes them. A stream that cannot be written (2>/dev/full, a terminal that
// went away) is no reason for a command to fail or to lose what it made, so
// nothing here throws or reports: the exit status and the output files are
// what the command made of its work.
#pragma once

#include <cstdio>
#include <string_view>

inline void writeDiagnostic(std::FILE* stream, std::string_view text) noexcept {
    if (text.empty()) {
        return;
    }
    if (std::fwrite(text.data(), 1, text.size(), stream) != text.size()) {
        std::clearerr(stream);
    }
}

// The same, as a line of its own with a newline put after it.
inline void writeDiagnosticLine(std::FILE* stream, std::string_view line) noexcept {
    writeDiagnostic(stream, line);
    writeDiagnostic(stream, "\n");
}
