// A room a friend asks about: a conference or a channel. Each kind numbers
// its own, so conference 0 and channel #0 are different rooms.
#pragma once

#include <cstdint>

namespace zorvik {

enum class RoomKind : std::uint8_t { conference, channel };

struct Room {
    RoomKind kind;
    std::uint32_t number;
};

}  // namespace zorvik
