// Invitations within bounds. An invitation is a packet in the library's
// send queue like a reply line, and it is counted in the reply budget
// (commands/reply_budget.hpp) like one. On top of that, per friend:
//  - the same room again within invite_repeat_seconds is not invited
//    again: the friend is told it was sent (a reply, itself budgeted);
//  - his invitations write at most invite_log_lines_per_minute log lines
//    a minute, then one line says the rest go unlogged that minute.
// Numbers in src/limits.hpp. The table is owned by this file, indexed by
// friend number; friends numbered tracked_friend_slots or higher go
// unchecked by the repeat rule and unlogged.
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

// True when a log line about the friend's invitations may be written at
// `now`. The first line refused in a minute is replaced by a line of its
// own saying that further ones go unlogged until the minute is over.
bool invite_log_allowed(const Tox *tox, std::uint32_t friend_number, std::uint64_t now);

// Forgets every friend's invitations (start-up state, and tests).
void reset_invite_budget();

}  // namespace zorvik
