// The friend limit: the bot accepts every friend request, and every friend
// costs the library memory (about half a MiB for each friend who is online
// or was found once), so the number of friends is capped (max_friends in
// src/limits.hpp). A request at the cap may replace a friend, but only one
// the bot can spare: a crowd of keys that never connect, or connect once
// and leave, must not push out the people who use the bot.
//
// The file also keeps, per friend number, what the library does not: when
// a friend was added in this run and whether he has connected since, for
// the grace time of new friends and for the save that must follow a
// friend's first connection (a friend saved as never seen would be purged
// as such after a crash).
#pragma once

#include <cstddef>
#include <cstdint>

#include <tox/tox.h>

#include "limits.hpp"

namespace zorvik {

// The two clocks a decision reads: wall-clock seconds (the library's
// last-online times) and monotonic seconds (grace times, log intervals).
struct FriendClock {
    std::uint64_t wall;
    std::uint64_t monotonic;
};

// Both clocks, now.
FriendClock friend_clock_now();

// Decides whether a request from `public_key` may be accepted while the bot
// holds at most `limit` friends. Below the limit, or for a key that is
// already a friend, it may, and nothing happens. At or over the limit a
// friend who may be replaced is deleted first and named on standard
// output. Who may be replaced: a friend offline now and not a master,
// either last online more than friend_seen_lately_seconds ago or never
// seen and past his grace time (new_friend_grace_seconds after he was
// added; friends loaded from the save have none); the oldest last-online
// time goes first (never seen counts as oldest), among equals the lowest
// number. A master's request may replace any friend offline now who is not
// a master, the same order, and is accepted even when there is none. When
// nobody can be replaced the request is declined with a line on standard
// error, at most once per key per declined_log_interval_seconds and
// declined_lines_per_minute lines in all (then one line says how many went
// unlogged), and nothing changes. Returns true when the request may be
// accepted.
bool make_room_for_friend(Tox *tox, const std::uint8_t *public_key, std::size_t limit, FriendClock now);

// A friend was added at `monotonic_now`: his grace time starts, and his
// first connection will ask for a save.
void note_friend_added(std::uint32_t friend_number, std::uint64_t monotonic_now);

// The friend connected. True when the save must learn it: his first
// connection since he was added in this run (or a number too high to be
// tracked, which asks every time).
bool note_friend_connected(std::uint32_t friend_number);

// Forgets every added time, first connection and logged refusal (start-up
// state, and tests).
void reset_friend_limit();

}  // namespace zorvik
