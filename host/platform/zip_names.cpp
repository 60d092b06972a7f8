#include "platform/zip_names.h"

#include <algorithm>
#include <cstdint>
#include <fstream>

#include "platform/file_names.h"

// Debian's libzip comes as a shared library only, which the released blockhost
// would then need; the names are read here from the central directory, whose
// records are fixed fields and a name (the zip format's section 4.3).
namespace {

constexpr std::uint32_t END_RECORD = 0x06054b50;
constexpr std::uint32_t DIRECTORY_RECORD = 0x02014b50;
constexpr std::size_t END_RECORD_SIZE = 22;
constexpr std::size_t DIRECTORY_RECORD_SIZE = 46;
// The end record is followed by a comment of at most 65535 bytes.
constexpr std::size_t END_SEARCH = END_RECORD_SIZE + 65535;
// More directory than this is not read for the names of a few entries.
constexpr std::uint64_t MAX_DIRECTORY = 16 * 1024 * 1024;

std::uint32_t le16(const std::string& bytes, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8;
}

std::uint32_t le32(const std::string& bytes, std::size_t at) {
    return le16(bytes, at) | le16(bytes, at + 2) << 16;
}

bool readAt(std::ifstream& file, std::uint64_t offset, std::size_t size, std::string& bytes) {
    bytes.assign(size, '\0');
    file.clear();
    file.seekg(static_cast<std::streamoff>(offset));
    return static_cast<bool>(file.read(bytes.data(), static_cast<std::streamsize>(size)));
}

} // namespace

bool looksLikeZip(const std::string& path) {
    std::ifstream file(filePath(path), std::ios::binary);
    std::string magic(4, '\0');
    return file.read(magic.data(), 4) && (magic == "PK\x03\x04" || magic == "PK\x05\x06");
}

std::optional<std::vector<std::string>> zipEntryNames(const std::string& path, std::size_t limit) {
    std::ifstream file(filePath(path), std::ios::binary | std::ios::ate);
    if (!file) {
        return std::nullopt;
    }
    const auto size = static_cast<std::uint64_t>(file.tellg());
    if (size < END_RECORD_SIZE) {
        return std::nullopt;
    }
    const std::size_t tail = static_cast<std::size_t>(std::min<std::uint64_t>(size, END_SEARCH));
    std::string bytes;
    if (!readAt(file, size - tail, tail, bytes)) {
        return std::nullopt;
    }
    std::size_t end = tail - END_RECORD_SIZE + 1;
    do {
        --end;
    } while (end > 0 && le32(bytes, end) != END_RECORD);
    if (le32(bytes, end) != END_RECORD) {
        return std::nullopt;
    }
    const std::uint32_t entries = le16(bytes, end + 10);
    const std::uint64_t directorySize = le32(bytes, end + 12);
    const std::uint64_t directoryAt = le32(bytes, end + 16);
    if (directorySize > MAX_DIRECTORY || directoryAt + directorySize > size) {
        return std::nullopt;
    }
    if (!readAt(file, directoryAt, static_cast<std::size_t>(directorySize), bytes)) {
        return std::nullopt;
    }
    std::vector<std::string> names;
    std::size_t at = 0;
    for (std::uint32_t i = 0; i < entries && names.size() < limit; ++i) {
        if (at + DIRECTORY_RECORD_SIZE > bytes.size() || le32(bytes, at) != DIRECTORY_RECORD) {
            return std::nullopt;
        }
        const std::size_t nameSize = le16(bytes, at + 28);
        const std::size_t rest = nameSize + le16(bytes, at + 30) + le16(bytes, at + 32);
        if (at + DIRECTORY_RECORD_SIZE + rest > bytes.size()) {
            return std::nullopt;
        }
        names.push_back(bytes.substr(at + DIRECTORY_RECORD_SIZE, nameSize));
        at += DIRECTORY_RECORD_SIZE + rest;
    }
    return names;
}
