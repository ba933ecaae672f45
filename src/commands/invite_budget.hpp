// Invitations within bounds. An invitation is a packet in the library's
// send queue like a reply line, and it is counted in the reply budget
// (commands/reply_budget.hpp) like one. On top of that the same room again
// for the same friend within invite_repeat_seconds (src/limits.hpp) is not
// invited again: he is told it was sent (a reply, itself budgeted). Log
// lines are bounded by commands/friend_log.hpp. The table is owned by this
// file, indexed by friend number; friends numbered tracked_friend_slots or
// higher go unchecked by the repeat rule.
#pragma once

#include <cstdint>

#include <tox/tox.h>

#include "commands/room.hpp"
#include "limits.hpp"

namespace zorvik {

// A room an invitation is for, and the serial that tells it from an
// earlier room of the same number.
struct InviteRoom {
    Room room;
    std::uint32_t serial;
};

// Seconds until the friend may be invited to `room` again, 0 when he may
// be now (`now` in seconds of monotonic_seconds).
std::uint64_t invite_wait_seconds(std::uint32_t friend_number, InviteRoom room, std::uint64_t now);

// An invitation to `room` was queued for the friend at `now`: counted in
// the reply budget and remembered for the repeat rule.
void note_invite_sent(std::uint32_t friend_number, InviteRoom room, std::uint64_t now);

// Forgets every friend's invitations (start-up state, and tests).
void reset_invite_budget();

}  // namespace zorvik
