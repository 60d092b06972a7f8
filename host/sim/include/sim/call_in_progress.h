// The block call this process is in, for what reports an end that comes from
// inside the block: a crash, or the module calling exit. One per process, as a
// signal or an exit is: the session calling its block says which call and at
// what time (BlockSession marks every call it makes outside the steps, and the
// steps as a whole, whose call in progress it keeps anyway).
#pragma once

#include <cstdint>
#include <optional>

struct BlockCallPlace {
    std::int32_t flag;
    double time;
};

// The call in progress, or nothing when no session is calling its block.
// Reads memory only, and calls nothing that takes a lock or memory: a signal
// handler may ask.
std::optional<BlockCallPlace> blockCallInProgress() noexcept;
