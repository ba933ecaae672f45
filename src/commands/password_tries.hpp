// Wrong "invite" passwords, counted to slow down guessing, per friend and
// per room.
//
// Per friend: a friend may get a password wrong a few times (typing
// mistakes are never punished); the try after that is refused without
// being checked, and so is every try until a lock-out has passed. At five
// wrong tries per ten minutes a four-digit password costs a single friend a
// week on average. The counts live in a fixed table keyed by public key (a
// friend number can pass to another friend). A friend not in the table
// takes the place of an entry that is not locked out, the one whose last
// wrong try is oldest; when every entry holds a friend who is locked out,
// his tries are refused unchecked until the first lock-out ends, so that a
// new key can never push a locked-out one aside.
//
// Per room: a crowd of keys gets five tries each, so each room also counts
// its wrong passwords, whoever sends them. A window of
// room_password_window_seconds opens at the room's first wrong try; once
// wrong_passwords_per_room of them have been checked in it, every try at
// that room, right or wrong and from anyone, is refused unchecked until the
// window ends. A right password does not reset the count. The table has a
// place for every room the bot can hold (max_conferences + max_channels);
// should a room find none free (rooms deleted and made anew under other
// numbers), its tries are refused until the first window ends rather than
// go uncounted. A room deleted and made again under the same number within
// a window inherits that window's count.
#pragma once

#include <cstddef>
#include <cstdint>

#include "commands/room.hpp"
#include "limits.hpp"

namespace zorvik {

enum class PasswordRefusal : std::uint8_t {
    none,                // the password may be checked
    friend_locked_out,   // this friend had too many wrong tries
    friends_table_full,  // every entry holds a locked-out friend, none this one
    room_locked_out,     // the room had too many wrong tries in its window
    rooms_table_full,    // every entry holds a room in its window, none this one
};

// What may happen to a password try from a friend at a room at `now`
// (seconds of monotonic_seconds in base/clock.hpp).
struct PasswordGate {
    PasswordRefusal refusal;
    bool log;               // refused: the first refusal of this lock-out, window or full table
    std::uint32_t minutes;  // refused: whole minutes until tries are checked again
};
PasswordGate password_try_gate(const std::uint8_t *public_key, Room room, std::uint64_t now);

// Counts a wrong password for the friend and for the room; the friend's
// wrong_passwords_allowed-th locks him out for password_lockout_seconds.
void note_wrong_password(const std::uint8_t *public_key, Room room, std::uint64_t now);

// A right password: the friend's count is forgotten (the room's is not).
void note_right_password(const std::uint8_t *public_key);

// Forgets every count (start-up state, and tests).
void reset_password_tries();

}  // namespace zorvik
