/*
 * Tells whether a picture file was written to its end, giving the reason if not and nothing if it
 * was. The file is read whole into memory, then its bytes go to the check for its kind: a PNG is
 * walked chunk by chunk, an SVG judged by its closing tag and, where pugixml is built in, by a
 * full parse.
 */
#include "io/picture_check.h"

#include <fmt/format.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>

#if defined(BLOCKHOST_HAVE_PUGIXML)
#include <pugixml.hpp>
#endif

namespace {

constexpr std::string_view PNG_SIGNATURE = "\x89PNG\r\n\x1a\n";

std::uint32_t bigEndian32(std::string_view bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        // The cast keeps a byte of 0x80 or more from being sign-extended over the bytes already
        // read.
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    }
    return value;
}

// Each chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC; a
// cut file ends inside one, or before the IEND chunk.
std::optional<std::string> whyPngNotWhole(std::string_view png) {
    std::size_t at = PNG_SIGNATURE.size();
    // The caller has matched the signature, so `at` starts within the file and the subtraction
    // cannot wrap; 12 is a chunk without data.
    while (png.size() - at >= 12) {
        const std::uint64_t length = bigEndian32(png, at);
        const std::string_view type = png.substr(at + 4, 4);
        // In 64 bits, so that a huge length cannot wrap: an empty IEND at byte 33 ends at 45.
        const std::uint64_t chunkEnd = at + 12 + length;
        if (chunkEnd > png.size()) {
            break;
        }
        at = static_cast<std::size_t>(chunkEnd);
        if (type == "IEND") {
            if (at != png.size()) {
                return std::string("the PNG picture goes on after its IEND chunk");
            }
            return std::nullopt;
        }
    }
    return fmt::format("the PNG picture is cut short after {} bytes", png.size());
}

std::optional<std::string> whySvgNotWhole(std::string_view svg) {
    const std::size_t last = svg.find_last_not_of(" \t\r\n");
    constexpr std::string_view CLOSE = "</svg>";
    // Blank text stops at npos, and the size test keeps the subtraction from wrapping. For
    // "<svg></svg>" and a newline, `last` is 10 and the tag is sought at 5.
    if (last == std::string_view::npos || last + 1 < CLOSE.size() ||
        svg.substr(last + 1 - CLOSE.size(), CLOSE.size()) != CLOSE) {
        return fmt::format("the SVG picture is cut short after {} bytes", svg.size());
    }
#if defined(BLOCKHOST_HAVE_PUGIXML)
    pugi::xml_document document;
    const pugi::xml_parse_result parsed = document.load_buffer(svg.data(), svg.size());
    if (!parsed || std::string_view(document.document_element().name()) != "svg") {
        return fmt::format("the SVG picture is not well-formed ({} at byte {})",
                           parsed.description(), parsed.offset);
    }
#endif
    return std::nullopt;
}

} // namespace

std::optional<std::string> whyPictureNotWhole(const std::string& path, PictureKind kind) {
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
        return std::nullopt; // a device or a pipe, written in place: nothing to read back
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return std::string("gnuplot wrote no picture");
    }
    const std::string content{std::istreambuf_iterator<char>(file),
                              std::istreambuf_iterator<char>()};
    if (file.bad()) {
        return std::string("the picture cannot be read back");
    }
    if (kind == PictureKind::Png) {
        // An empty file is refused here too, as cut short after 0 bytes.
        if (!content.starts_with(PNG_SIGNATURE)) {
            return fmt::format("the PNG picture is cut short after {} bytes", content.size());
        }
        return whyPngNotWhole(content);
    }
    return whySvgNotWhole(content);
}
