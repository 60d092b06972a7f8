/*
 * Carries out the FMI calls that get, set, free and serialize an FMU's state, working on the
 * untyped pointers an importer holds. Behind each such pointer is a heap-allocated FmuSnapshot,
 * which the importer owns until it passes it to freeStateCall. Missing arguments and unusable data
 * are turned into a refusal by the instance, while the copying and encoding are left to
 * CoSimInstance and the snapshot codec.
 */
#include "fmu/state_calls.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace {

const FmuSnapshot& snapshotOf(const void* state) {
    return *static_cast<const FmuSnapshot*>(state);
}

} // namespace

FmiStatus getStateCall(CoSimInstance& instance, void** state) {
    if (state == nullptr) {
        return instance.refuse("getting the FMU state: no place to put it");
    }
    // The pointer is read on entry, so it must be null or a state obtained earlier. Whatever the
    // local pointer holds after getState is written back, whatever the status.
    auto* snapshot = static_cast<FmuSnapshot*>(*state);
    const FmiStatus status = instance.getState(snapshot);
    *state = snapshot;
    return status;
}

FmiStatus setStateCall(CoSimInstance& instance, const void* state) {
    return state == nullptr ? instance.refuse("setting the FMU state: no state given")
                            : instance.setState(snapshotOf(state));
}

FmiStatus freeStateCall(void** state) {
    if (state != nullptr) {
        // Deleting null does nothing, and the pointer is cleared afterwards, so freeing the same
        // variable twice does no harm.
        delete static_cast<FmuSnapshot*>(*state);
        *state = nullptr;
    }
    return FmiStatus::OK;
}

// The state is really serialized and only its length kept, so the answer cannot drift from what
// serializeStateCall needs. Two states, one input and one output take 76 header bytes, 32 for the
// values and 8 for the checksum: 116.
FmiStatus serializedStateSizeCall(CoSimInstance& instance, const void* state, std::size_t* size) {
    if (state == nullptr || size == nullptr) {
        return instance.refuse("sizing a serialized FMU state: no state or size given");
    }
    *size = serializeSnapshot(snapshotOf(state)).size();
    return FmiStatus::OK;
}

FmiStatus serializeStateCall(CoSimInstance& instance, const void* state, void* buffer,
                             std::size_t size) {
    if (state == nullptr || buffer == nullptr) {
        return instance.refuse("serializing the FMU state: no state or buffer given");
    }
    const auto bytes = serializeSnapshot(snapshotOf(state));
    // A larger buffer is accepted, but only the serialized bytes are written. The importer has to
    // pass that exact length back, since deserializeSnapshot refuses a size that differs from the
    // recorded total.
    if (size < bytes.size()) {
        return instance.refuse("serializing the FMU state: it needs " +
                               std::to_string(bytes.size()) + " bytes, the buffer has " +
                               std::to_string(size));
    }
    std::memcpy(buffer, bytes.data(), bytes.size());
    return FmiStatus::OK;
}

FmiStatus deserializeStateCall(CoSimInstance& instance, const void* buffer, std::size_t size,
                               void** state) {
    if (state == nullptr) {
        return instance.refuse("deserializing an FMU state: no place to put it");
    }
    std::string error;
    auto snapshot = deserializeSnapshot(static_cast<const std::uint8_t*>(buffer), size, error);
    if (snapshot == nullptr) {
        return instance.refuse(error);
    }
    // Decoding proves only that the bytes are well formed; unfit compares them with this instance.
    // Until release() the unique_ptr owns the snapshot, so a refusal here frees it.
    if (std::optional<std::string> why = instance.unfit(*snapshot)) {
        return instance.refuse("the serialized FMU state does not fit this FMU: " + *why);
    }
    // *state is an output only: what it held on entry (nothing, garbage, or a
    // state the importer still owns) is neither read nor freed.
    *state = snapshot.release();
    return FmiStatus::OK;
}
