// Whether a picture the plotting program wrote is whole. gnuplot exits 0 when
// its writes fail (a full disk, a file size limit), leaving an empty or cut
// file, so a picture is looked at before it takes its target's place.
#pragma once

#include <optional>
#include <string>

enum class PictureKind { Png, Svg };

// Why the picture of `kind` at `path` is not whole, or nothing: a PNG must run
// chunk by chunk from its signature to an IEND chunk that ends the file; an
// SVG must be a document closed by its </svg> (and well-formed XML, where the
// build has an XML parser). The kind is the one asked for, not guessed from
// the bytes: an empty or cut PNG is a PNG cut short. A path that is not a
// regular file (a device, a pipe) is not read back.
std::optional<std::string> whyPictureNotWhole(const std::string& path, PictureKind kind);
