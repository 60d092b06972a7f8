// Fuzzes the FMUs' serialized-state decoder. Each input is decoded twice: as
// it is, and with its size word and checksum made to fit, so that the fields
// behind the checksum are reached as an importer that crafts a state reaches
// them.
//
// The decoder either refuses with a reason or gives a snapshot that encodes
// back to exactly the bytes it came from: nothing is read that is not kept.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fmu/cosim_instance.h"

namespace {

[[noreturn]] void violated(const char* what) {
    std::fprintf(stderr, "serialized state: %s\n", what);
    std::abort();
}

void decode(const std::vector<std::uint8_t>& bytes) {
    std::string error;
    const std::unique_ptr<FmuSnapshot> snapshot =
        deserializeSnapshot(bytes.data(), bytes.size(), error);
    if (snapshot == nullptr) {
        if (error.empty()) {
            violated("a refusal without a reason");
        }
        return;
    }
    if (serializeSnapshot(*snapshot) != bytes) {
        violated("a snapshot that does not encode back to its bytes");
    }
}

// The size word (bytes 8 to 15) and the FNV-1a checksum (the last 8 bytes)
// written to fit the bytes.
std::vector<std::uint8_t> fitted(std::vector<std::uint8_t> bytes) {
    if (bytes.size() < 24) {
        return bytes;
    }
    const std::uint64_t total = bytes.size();
    std::memcpy(bytes.data() + 8, &total, 8);
    std::uint64_t hash = 0xCBF29CE484222325u;
    for (std::size_t i = 0; i + 8 < bytes.size(); ++i) {
        hash = (hash ^ bytes[i]) * 0x100000001B3u;
    }
    std::memcpy(bytes.data() + bytes.size() - 8, &hash, 8);
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> bytes(data, data + size);
    decode(bytes);
    decode(fitted(bytes));
    return 0;
}
