// Whether the host can write a file at a path, asked before a run so that a
// wrong path costs one line rather than a whole simulation.
#pragma once

#include <optional>
#include <string>

// The reason `path` cannot be written, or nothing. An existing file is left as
// it is; a file the test had to create is removed again.
std::optional<std::string> whyNotWritable(const std::string& path);

// Whether two paths name the same file: the same file on disk when both exist,
// else the same path once made absolute and normal.
bool sameFile(const std::string& a, const std::string& b);
