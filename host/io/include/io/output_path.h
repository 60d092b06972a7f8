// Whether the host can write a file at a path, asked before a run so that a
// wrong path costs one line rather than a whole simulation.
#pragma once

#include <optional>
#include <string>

// The file an output at `path` writes: where its chain of symbolic links ends,
// whether or not a file is there (a dangling link is written through to its
// target), or `path` itself when it is no link. Nothing for a chain that
// loops, runs longer than 40 links or holds a link that cannot be read.
std::optional<std::string> pathThroughLinks(const std::string& path);

// The reason `path` cannot be written, or nothing. An existing file is left as
// it is; a file the test had to create is removed again. A pipe or a device
// is not opened (a pipe would wait for its reader): only its permission is
// asked.
std::optional<std::string> whyNotWritable(const std::string& path);

// Whether two paths name the same file: the same file on disk when both exist,
// else the same path once made absolute and normal.
bool sameFile(const std::string& a, const std::string& b);
