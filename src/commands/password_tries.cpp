/*
 * Keeps two fixed tables of wrong invite passwords, one per friend keyed by public key and one per
 * room with a time window, and decides before each check whether a password may be checked at all.
 * A caller asks password_try_gate first and checks the password only on PasswordRefusal::none,
 * then reports the outcome with note_wrong_password or note_right_password. All three read and
 * write the same tables and take times in the same monotonic seconds. When a table has no place
 * for a newcomer, the gate refuses rather than let tries go uncounted, until the earliest entry
 * frees.
 */
#include "commands/password_tries.hpp"

#include <array>
#include <cstring>

#include <tox/tox.h>

namespace zorvik {

namespace {

// An entry is free while in_use is false. A locked entry keeps its place until a gate call at or
// after locked_until wipes it.
struct PasswordTries {
    std::uint8_t public_key[TOX_PUBLIC_KEY_SIZE];
    std::uint64_t last_wrong;    // monotonic seconds of the last wrong try
    std::uint64_t locked_until;  // monotonic seconds; 0 when not locked
    // Reset by note_wrong_password when a wrong try comes more than wrong_password_memory_seconds
    // after the previous one.
    std::uint32_t wrong_count;
    bool in_use;
    // Set by the first refused try of a lock-out, so only that refusal is flagged for logging;
    // cleared together with the entry.
    bool refusal_logged;
};

// No in-use flag: an entry is free once window_end is not after now, so a zeroed entry (window_end
// 0) is free from the start.
struct RoomTries {
    std::uint64_t window_end;  // monotonic seconds; from then on the entry is free
    std::uint32_t number;
    std::uint32_t wrong_count;  // wrong passwords checked in the window
    RoomKind kind;
    bool refusal_logged;
};

std::array<PasswordTries, password_tries_slots> tries{};
std::array<RoomTries, max_conferences + max_channels> rooms{};

// While a table is full, its refusals are logged once until the entry that
// frees first is free.
std::uint64_t friends_full_logged_until = 0;
std::uint64_t rooms_full_logged_until = 0;

// Rounds up, so any part of a minute counts: 61 seconds left gives (61 + 59) / 60 = 2, and 60
// gives 1. Every caller passes an end after now, so the unsigned subtraction does not wrap.
std::uint32_t minutes_until(std::uint64_t end, std::uint64_t now)
{
    return static_cast<std::uint32_t>((end - now + 59) / 60);
}

PasswordTries *find_entry(const std::uint8_t *public_key)
{
    for (PasswordTries &entry : tries) {
        if (entry.in_use && std::memcmp(entry.public_key, public_key, TOX_PUBLIC_KEY_SIZE) == 0) {
            return &entry;
        }
    }
    return nullptr;
}

bool locked_at(const PasswordTries &entry, std::uint64_t now)
{
    // Strictly after: at now == locked_until the lock is already over.
    return entry.locked_until > now;
}

// A free entry, or else the one not locked out whose last wrong try is
// oldest; null when every entry holds a friend locked out at `now`.
PasswordTries *entry_to_reuse(std::uint64_t now)
{
    PasswordTries *chosen = nullptr;
    // A free entry is returned at once, even if a reusable one came earlier; among reusable
    // entries with equal last_wrong, the first one found is kept.
    for (PasswordTries &entry : tries) {
        if (!entry.in_use) {
            return &entry;
        }
        if (!locked_at(entry, now) && (chosen == nullptr || entry.last_wrong < chosen->last_wrong)) {
            chosen = &entry;
        }
    }
    return chosen;
}

RoomTries *find_room(Room room, std::uint64_t now)
{
    for (RoomTries &entry : rooms) {
        // An entry whose window has ended counts as absent, so the next wrong try at that room
        // opens a fresh window.
        if (entry.window_end > now && entry.kind == room.kind && entry.number == room.number) {
            return &entry;
        }
    }
    return nullptr;
}

RoomTries *free_room(std::uint64_t now)
{
    for (RoomTries &entry : rooms) {
        if (entry.window_end <= now) {
            return &entry;
        }
    }
    return nullptr;
}

}  // namespace

PasswordGate password_try_gate(const std::uint8_t *public_key, Room room, std::uint64_t now)
{
    RoomTries *room_entry = find_room(room, now);
    // The room is checked first, so a room lock-out refuses every friend, even one with no entry
    // of his own.
    if (room_entry != nullptr && room_entry->wrong_count >= wrong_passwords_per_room) {
        const bool first = !room_entry->refusal_logged;
        room_entry->refusal_logged = true;
        return {PasswordRefusal::room_locked_out, first, minutes_until(room_entry->window_end, now)};
    }

    PasswordTries *entry = find_entry(public_key);
    // A locked_until of 0 marks an entry that never reached the limit. Once a lock has passed, the
    // whole entry is wiped, so the friend starts again from zero and a later lock-out logs again.
    if (entry != nullptr && entry->locked_until != 0) {
        if (locked_at(*entry, now)) {
            const bool first = !entry->refusal_logged;
            entry->refusal_logged = true;
            return {PasswordRefusal::friend_locked_out, first, minutes_until(entry->locked_until, now)};
        }
        *entry = PasswordTries{};
        entry = nullptr;
    }
    // Only a friend without an entry can meet a full table; the entry is only taken over later, in
    // note_wrong_password.
    if (entry == nullptr && entry_to_reuse(now) == nullptr) {
        // Every entry is locked here, so the minimum locked_until is when the first place frees.
        // With locks ending at 100, 250 and 400 and now 90, end is 100 and minutes is (10 + 59) /
        // 60 = 1.
        std::uint64_t end = tries[0].locked_until;
        for (const PasswordTries &other : tries) {
            end = other.locked_until < end ? other.locked_until : end;
        }
        // One log flag per full-table stretch: the next comes only once the earliest lock has
        // ended.
        const bool first = now >= friends_full_logged_until;
        if (first) {
            friends_full_logged_until = end;
        }
        return {PasswordRefusal::friends_table_full, first, minutes_until(end, now)};
    }

    // Reached only when the friend may try; a room with no free place is refused rather than left
    // uncounted.
    if (room_entry == nullptr && free_room(now) == nullptr) {
        std::uint64_t end = rooms[0].window_end;
        for (const RoomTries &other : rooms) {
            end = other.window_end < end ? other.window_end : end;
        }
        const bool first = now >= rooms_full_logged_until;
        if (first) {
            rooms_full_logged_until = end;
        }
        return {PasswordRefusal::rooms_table_full, first, minutes_until(end, now)};
    }
    return {PasswordRefusal::none, false, 0};
}

void note_wrong_password(const std::uint8_t *public_key, Room room, std::uint64_t now)
{
    RoomTries *room_entry = find_room(room, now);
    if (room_entry == nullptr) {
        room_entry = free_room(now);
        if (room_entry != nullptr) {
            *room_entry = RoomTries{now + room_password_window_seconds, room.number, 0, room.kind, false};
        }
    }
    if (room_entry != nullptr) {
        ++room_entry->wrong_count;
    }

    PasswordTries *entry = find_entry(public_key);
    if (entry == nullptr) {
        entry = entry_to_reuse(now);
        if (entry == nullptr) {
            return;  // the gate refuses such a try before it is checked
        }
        *entry = PasswordTries{};
        std::memcpy(entry->public_key, public_key, TOX_PUBLIC_KEY_SIZE);
        entry->in_use = true;
    } else if (now - entry->last_wrong > wrong_password_memory_seconds) {
        entry->wrong_count = 0;
    }
    entry->last_wrong = now;
    // Reaching the limit sets the lock; later wrong tries are never noted while it lasts, because
    // the gate refuses them first.
    if (++entry->wrong_count >= wrong_passwords_allowed) {
        entry->locked_until = now + password_lockout_seconds;
    }
}

void note_right_password(const std::uint8_t *public_key)
{
    // The entry is wiped, not only its count, so its place is free for any friend.
    PasswordTries *entry = find_entry(public_key);
    if (entry != nullptr) {
        *entry = PasswordTries{};
    }
}

void reset_password_tries()
{
    tries.fill(PasswordTries{});
    rooms.fill(RoomTries{});
    friends_full_logged_until = 0;
    rooms_full_logged_until = 0;
}

}  // namespace zorvik
