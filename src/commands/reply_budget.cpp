#include "commands/reply_budget.hpp"

#include <array>
#include <cstdio>

#include "commands/replies.hpp"
#include "storage/master_list.hpp"

namespace zorvik {

namespace {

struct FriendReplies {
    std::uint32_t unread;            // reply lines not acknowledged
    std::uint32_t invites_covered;   // invitations sent before the last of them
    std::uint32_t invites_trailing;  // invitations sent after it
    bool refusal_logged;
};

std::array<FriendReplies, reply_budget_slots> friends{};
std::uint32_t total_unread = 0;

FriendReplies *entry(std::uint32_t friend_number)
{
    return friend_number < friends.size() ? &friends[friend_number] : nullptr;
}

}  // namespace

bool reply_budget_allows(Tox *tox, std::uint32_t friend_number)
{
    FriendReplies *replies = entry(friend_number);
    if (replies == nullptr) {
        return true;
    }
    const std::uint32_t own = replies->unread + replies->invites_covered + replies->invites_trailing;
    // The list is read only while the total is used up.
    if (own < reply_lines_per_friend &&
        (total_unread < reply_lines_total || is_master(tox, friend_number))) {
        replies->refusal_logged = false;
        return true;
    }
    if (!replies->refusal_logged) {
        replies->refusal_logged = true;
        DisplayName name;
        friend_display_name(tox, friend_number, name);
        std::fprintf(stderr, "Not answering %s: %u reply lines unread by this friend, %u by all friends\n", name,
                     static_cast<unsigned>(own), static_cast<unsigned>(total_unread));
        // A friend held back by invitations alone has read every line, and
        // invitations get no receipt: one line now, once read, shows they
        // arrived too, or he would wait until his connection dropped.
        if (replies->unread == 0 && replies->invites_trailing != 0) {
            reply_text(tox, friend_number, "Too many invitations on their way to you. Try again in a moment.");
        }
    }
    return false;
}

void note_reply_sent(std::uint32_t friend_number)
{
    FriendReplies *replies = entry(friend_number);
    if (replies != nullptr) {
        ++replies->unread;
        ++total_unread;
        replies->invites_covered += replies->invites_trailing;
        replies->invites_trailing = 0;
    }
}

void note_invite_queued(std::uint32_t friend_number)
{
    FriendReplies *replies = entry(friend_number);
    if (replies != nullptr) {
        ++replies->invites_trailing;
        ++total_unread;
    }
}

void note_reply_read(std::uint32_t friend_number)
{
    FriendReplies *replies = entry(friend_number);
    if (replies == nullptr || replies->unread == 0) {
        return;
    }
    --replies->unread;
    --total_unread;
    if (replies->unread == 0) {
        total_unread -= replies->invites_covered;
        replies->invites_covered = 0;
    }
}

void forget_replies(std::uint32_t friend_number)
{
    FriendReplies *replies = entry(friend_number);
    if (replies != nullptr) {
        total_unread -= replies->unread + replies->invites_covered + replies->invites_trailing;
        *replies = FriendReplies{};
    }
}

void reset_reply_budget()
{
    friends.fill(FriendReplies{});
    total_unread = 0;
}

}  // namespace zorvik
