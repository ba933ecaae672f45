/*
 * Remembers, for each friend number, the last room invited to and when, so a second invitation to
 * the same room within invite_repeat_seconds is turned away with the seconds still to wait. Rooms
 * match only on kind, number and serial all together. Friends beyond the table are never held back
 * by this rule, though their invitations still count in the reply budget.
 */
#include "commands/invite_budget.hpp"

#include <array>

#include "commands/reply_budget.hpp"

namespace zorvik {

namespace {

struct FriendInvites {
    InviteRoom last_room;
    std::uint64_t last_sent;  // monotonic seconds; meaningful when has_sent
    bool has_sent;
};

std::array<FriendInvites, tracked_friend_slots> friends{};

bool same_room(InviteRoom a, InviteRoom b)
{
    return a.room.kind == b.room.kind && a.room.number == b.room.number && a.serial == b.serial;
}

}  // namespace

std::uint64_t invite_wait_seconds(std::uint32_t friend_number, InviteRoom room, std::uint64_t now)
{
    if (friend_number >= friends.size()) {
        return 0;
    }
    const FriendInvites &entry = friends[friend_number];
    // The wait is zero when nothing was sent, when the room differs, or when the window has
    // passed.
    if (!entry.has_sent || !same_room(entry.last_room, room) || now >= entry.last_sent + invite_repeat_seconds) {
        return 0;
    }
    return entry.last_sent + invite_repeat_seconds - now;
}

void note_invite_sent(std::uint32_t friend_number, InviteRoom room, std::uint64_t now)
{
    // The budget is charged for every friend, including friends beyond the table.
    note_invite_queued(friend_number);
    if (friend_number < friends.size()) {
        FriendInvites &entry = friends[friend_number];
        entry.last_room = room;
        entry.last_sent = now;
        entry.has_sent = true;
    }
}

void reset_invite_budget()
{
    friends.fill(FriendInvites{});
}

}  // namespace zorvik
