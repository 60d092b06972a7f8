// The serialized FMU state, in the machine's byte order:
//   u32 magic, u32 format version, u64 total size,
//   u32 FMI version (2 or 3), u32 the instance's state (FmuMode), u32 token[4],
//   f64 internal step,
//   i64 steps, f64 start, u32 states, u32 inputs, u32 outputs,
//   f64 states[], f64 inputs[], f64 outputs[],
//   u64 FNV-1a checksum of every byte before it.
// One format is read, the one written: a state always names the FMU, the FMI
// version and the instance's state it was saved by.
//
// The checksum only tells damage apart: anyone can recompute it, so what the
// fields say is checked against the instance before it is used
// (CoSimInstance::unfit).
#include <cstring>

#include "fmu/cosim_instance.h"

namespace {

constexpr std::uint32_t MAGIC = 0x534B565Au; // "ZVKS"
constexpr std::uint32_t VERSION = 3;
constexpr std::size_t COMMON_HEADER = 4 + 4 + 8;
constexpr std::size_t IDENTITY = 4 + 4 + 4 * SIZES_CHECKSUM_COUNT + 8;
constexpr std::size_t POINT = 8 + 8 + 3 * 4;
constexpr std::size_t HEADER = COMMON_HEADER + IDENTITY + POINT;
constexpr std::size_t MAX_VALUES = std::size_t{1} << 24;

std::uint64_t fnv1a(const std::uint8_t* bytes, std::size_t size) {
    std::uint64_t hash = 0xCBF29CE484222325u;
    for (std::size_t i = 0; i < size; ++i) {
        hash = (hash ^ bytes[i]) * 0x100000001B3u;
    }
    return hash;
}

template <class T> void put(std::vector<std::uint8_t>& out, T value) {
    const std::size_t at = out.size();
    out.resize(at + sizeof(T));
    std::memcpy(out.data() + at, &value, sizeof(T));
}

template <class T> T take(const std::uint8_t*& at) {
    T value;
    std::memcpy(&value, at, sizeof(T));
    at += sizeof(T);
    return value;
}

} // namespace

std::vector<std::uint8_t> serializeSnapshot(const FmuSnapshot& s) {
    const std::size_t values = s.states.size() + s.inputs.size() + s.outputs.size();
    const std::uint64_t total = HEADER + 8 * values + 8;
    std::vector<std::uint8_t> out;
    out.reserve(total);
    put(out, MAGIC);
    put(out, VERSION);
    put(out, total);
    put(out, std::uint32_t{s.version == FmiVersion::Two ? 2u : 3u});
    put(out, static_cast<std::uint32_t>(s.mode));
    for (const std::uint32_t word : s.token) {
        put(out, word);
    }
    put(out, s.step);
    put(out, static_cast<std::int64_t>(s.steps));
    put(out, s.start);
    put(out, static_cast<std::uint32_t>(s.states.size()));
    put(out, static_cast<std::uint32_t>(s.inputs.size()));
    put(out, static_cast<std::uint32_t>(s.outputs.size()));
    for (const auto* list : {&s.states, &s.inputs, &s.outputs}) {
        for (const double value : *list) {
            put(out, value);
        }
    }
    put(out, fnv1a(out.data(), out.size()));
    return out;
}

std::unique_ptr<FmuSnapshot> deserializeSnapshot(const std::uint8_t* bytes, std::size_t size,
                                                 std::string& error) {
    if (bytes == nullptr || size < COMMON_HEADER) {
        error = "the serialized FMU state is too short (" + std::to_string(size) + " bytes)";
        return nullptr;
    }
    const std::uint8_t* at = bytes;
    const auto magic = take<std::uint32_t>(at);
    const auto version = take<std::uint32_t>(at);
    const auto total = take<std::uint64_t>(at);
    if (magic != MAGIC) {
        error = "the bytes are not a serialized state of this FMU";
        return nullptr;
    }
    if (version != VERSION) {
        error = "the serialized FMU state has format version " + std::to_string(version) +
                "; this FMU reads version " + std::to_string(VERSION);
        return nullptr;
    }
    if (total != size) {
        error = "the serialized FMU state says it has " + std::to_string(total) + " bytes but " +
                std::to_string(size) + " were given";
        return nullptr;
    }
    if (size < HEADER + 8) {
        error = "the serialized FMU state is too short (" + std::to_string(size) + " bytes)";
        return nullptr;
    }
    std::uint64_t stored;
    std::memcpy(&stored, bytes + size - 8, 8);
    if (stored != fnv1a(bytes, size - 8)) {
        error = "the serialized FMU state is damaged (its checksum does not match)";
        return nullptr;
    }
    auto s = std::make_unique<FmuSnapshot>();
    const auto fmi = take<std::uint32_t>(at);
    const auto mode = take<std::uint32_t>(at);
    if ((fmi != 2 && fmi != 3) || mode >= static_cast<std::uint32_t>(FMU_MODE_COUNT)) {
        error = "the serialized FMU state names FMI version " + std::to_string(fmi) +
                " and state " + std::to_string(mode) + ", which this FMU does not have";
        return nullptr;
    }
    s->version = fmi == 2 ? FmiVersion::Two : FmiVersion::Three;
    s->mode = static_cast<FmuMode>(mode);
    for (std::uint32_t& word : s->token) {
        word = take<std::uint32_t>(at);
    }
    s->step = take<double>(at);
    s->steps = take<std::int64_t>(at);
    s->start = take<double>(at);
    const auto states = take<std::uint32_t>(at);
    const auto inputs = take<std::uint32_t>(at);
    const auto outputs = take<std::uint32_t>(at);
    const std::uint64_t values = std::uint64_t{states} + inputs + outputs;
    if (values > MAX_VALUES || HEADER + 8 * values + 8 != size) {
        error = "the serialized FMU state's counts do not match its size";
        return nullptr;
    }
    for (auto [list, count] : {std::pair{&s->states, states}, std::pair{&s->inputs, inputs},
                               std::pair{&s->outputs, outputs}}) {
        list->resize(count);
        for (double& value : *list) {
            value = take<double>(at);
        }
    }
    return s;
}
