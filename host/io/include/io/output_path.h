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

// The descriptor `path` names when it is one of this process's open files:
// /dev/stdin, /dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N (or
// /proc/PID/fd/N with this process's number), or a chain of links that
// passes through one. Such an output is written through a copy of the
// descriptor, where the shell opened it (appending, at its offset, into its
// pipe), and never replaced. Nothing for any other path (and on Windows).
std::optional<int> descriptorNamed(const std::string& path);

// Why the open descriptor `fd` cannot be written (not open, or open for
// reading only), or nothing.
std::optional<std::string> whyDescriptorNotWritable(int fd);

// The reason `path` cannot be written, or nothing. The target is never
// touched: an output is written beside it and renamed over it, so what is
// asked is whether a file can be made in its folder (a file of this process's
// own, removed at once) and, when the target exists, that it is no folder. A
// pipe or a device is not opened (a pipe would wait for its reader): only its
// permission is asked; an open descriptor (descriptorNamed) is asked whether
// it is open for writing.
std::optional<std::string> whyNotWritable(const std::string& path);

// Whether `path` is, or would be, a regular file: not an open descriptor
// (descriptorNamed), and not a pipe, a device or a socket once its links are
// followed. A folder is for whyNotWritable to refuse.
bool canHoldPicture(const std::string& path);

// Whether two paths name the same file: the same file on disk when both exist,
// else the same path once made absolute and normal.
bool sameFile(const std::string& a, const std::string& b);
