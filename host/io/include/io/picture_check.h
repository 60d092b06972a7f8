// Whether a picture the plotting program wrote is whole. gnuplot exits 0 when
// its writes fail (a full disk, a file size limit), leaving an empty or cut
// file, so a picture is looked at before it takes its target's place.
#pragma once

#include <optional>
#include <string>

// Why the picture at `path` is not whole, or nothing: a PNG must run chunk by
// chunk from its signature to an IEND chunk that ends the file; anything else
// must be an SVG document closed by its </svg> (and well-formed XML, where the
// build has an XML parser). A path that is not a regular file (a device, a
// pipe the picture was written into in place) is not read back.
std::optional<std::string> whyPictureNotWhole(const std::string& path);
