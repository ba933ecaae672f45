/*
 * Checks an invitation's password against the room's password, asking the wrong-password gate
 * first. A locked-out friend or room is therefore refused before the try is compared or counted. A
 * refusal is answered here, with its own wording when the room is locked, and logged only when the
 * gate allows it. A right try is passed to note_right_password; a wrong one is recorded for the
 * friend's key and the room at the current time.
 */
#include "commands/invite_password.hpp"

#include <cstdio>
#include <cstring>

#include "base/clock.hpp"
#include "bot_state.hpp"

namespace zorvik {

namespace {

// The log line of a refusal, written once per lock-out, window or full table.
void log_refusal(const PasswordGate &gate, const DisplayName &name, Room room)
{
    // The values are cast to unsigned to match the `%u` formats.
    const auto minutes = static_cast<unsigned>(gate.minutes);
    const auto number = static_cast<unsigned>(room.number);
    const bool channel = room.kind == RoomKind::channel;
    // The refusal kinds keyed on the friend name the friend; those keyed on the room name the
    // room, worded as a channel or a group.
    switch (gate.refusal) {
    case PasswordRefusal::friend_locked_out:
        std::fprintf(stderr, "Password tries by %s refused for %u min (too many wrong passwords)\n", name, minutes);
        break;
    case PasswordRefusal::friends_table_full:
        std::fprintf(stderr,
                     "Password tries by %s refused for %u min (every place to count wrong passwords holds a "
                     "locked-out friend)\n",
                     name, minutes);
        break;
    case PasswordRefusal::room_locked_out:
        if (channel) {
            std::fprintf(stderr,
                         "Password tries for channel #%u refused for %u min (too many wrong passwords for the room)\n",
                         number, minutes);
        } else {
            std::fprintf(stderr,
                         "Password tries for group %u refused for %u min (too many wrong passwords for the room)\n",
                         number, minutes);
        }
        break;
    case PasswordRefusal::rooms_table_full:
        if (channel) {
            std::fprintf(stderr,
                         "Password tries for channel #%u refused for %u min (too many rooms with wrong passwords)\n",
                         number, minutes);
        } else {
            std::fprintf(stderr,
                         "Password tries for group %u refused for %u min (too many rooms with wrong passwords)\n",
                         number, minutes);
        }
        break;
    // The caller logs only on a refusal, so this case prints nothing.
    case PasswordRefusal::none:
        break;
    }
}

}  // namespace

InvitePassword check_invite_password(Tox *tox, std::uint32_t friend_number, const DisplayName &name,
                                     Room room, const char *expected, const char *given)
{
    // A room without a password is accepted without reading the key or consulting the gate.
    if (expected == nullptr) {
        return InvitePassword::accepted;
    }
    // A missing try is wrong but uncounted: the gate is neither consulted nor updated.
    if (given == nullptr) {
        return InvitePassword::wrong;
    }
    std::uint8_t public_key[TOX_PUBLIC_KEY_SIZE] = {};
    tox_friend_get_public_key(tox, friend_number, public_key, nullptr);
    const std::uint64_t now = monotonic_seconds();
    // The gate is consulted before the comparison, so while a lock-out lasts even the right
    // password is refused.
    const PasswordGate gate = password_try_gate(public_key, room, now);
    if (gate.refusal != PasswordRefusal::none) {
        if (gate.log) {
            log_refusal(gate, name, room);
        }
        char reply[max_message_length];
        // A room lock-out gets its own message because it holds for every friend, not only this
        // one.
        if (gate.refusal == PasswordRefusal::room_locked_out) {
            std::snprintf(reply, sizeof reply, "Too many wrong passwords for this room lately. Try again in %u min.",
                          static_cast<unsigned>(gate.minutes));
        } else {
            std::snprintf(reply, sizeof reply, "Too many wrong passwords. Try again in %u min.",
                          static_cast<unsigned>(gate.minutes));
        }
        reply_text(tox, friend_number, reply);
        return InvitePassword::locked_out;
    }
    // The comparison is byte for byte and case-sensitive.
    if (std::strcmp(given, expected) == 0) {
        note_right_password(public_key);
        return InvitePassword::accepted;
    }
    note_wrong_password(public_key, room, now);
    return InvitePassword::wrong;
}

}  // namespace zorvik
