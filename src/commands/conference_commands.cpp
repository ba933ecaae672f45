// "group" and "invite": any friend may have the bot create a conference and
// ask to be invited into a registered one.
#include <cstdio>
#include <cstring>
#include <strings.h>

#include <tox/toxav.h>

#include "base/clock.hpp"
#include "base/text.hpp"
#include "bot_state.hpp"
#include "commands/friend_log.hpp"
#include "commands/handlers.hpp"
#include "commands/invite_budget.hpp"
#include "commands/invite_password.hpp"
#include "commands/replies.hpp"
#include "groups/conferences.hpp"
#include "groups/registry.hpp"
#include "storage/master_list.hpp"

namespace zorvik {

namespace {

// Creates the conference; returns its number, or -1 when the library fails.
std::int64_t create_conference(Tox *tox, bool audio)
{
    // An audio conference is made through the AV layer with no audio callback or user data
    // attached; that call reports failure as -1 instead of through an error code.
    if (audio) {
        const int number = toxav_add_av_groupchat(tox, nullptr, nullptr);
        return number == -1 ? -1 : number;
    }
    // The error starts as OK, and the number is used only if the library leaves it OK.
    Tox_Err_Conference_New error = TOX_ERR_CONFERENCE_NEW_OK;
    const std::uint32_t number = tox_conference_new(tox, &error);
    if (error != TOX_ERR_CONFERENCE_NEW_OK) {
        return -1;
    }
    return number;
}

}  // namespace

// The checks run in this order: the per-friend limit, then the overall cap, then creation, then
// the password length, then registration. Every failure after creation deletes the new conference,
// so a refused request leaves no conference behind.
void handle_group(Tox *tox, std::uint32_t friend_number, std::int32_t num_args, const CommandArgs &args)
{
    DisplayName name;
    // The name is read once here and used by every log line below.
    friend_display_name(tox, friend_number, name);
    // Every line below is one a stranger can repeat at will.
    const bool log = friend_log_allowed(tox, friend_number, monotonic_seconds());

    // The key is zeroed first because the lookup's error is ignored; the same key is later stored
    // as the new room's creator.
    std::uint8_t creator[TOX_PUBLIC_KEY_SIZE] = {};
    tox_friend_get_public_key(tox, friend_number, creator, nullptr);
    // The comparison is `>=`, so a friend already holding exactly max_groups_per_creator rooms is
    // refused and one holding one fewer may create the last. Masters skip this limit, and it is
    // checked before anything is created.
    if (groups_created_by(creator) >= max_groups_per_creator && !is_master(tox, friend_number)) {
        if (log) {
            std::printf("Group chat creation by %s refused: limit of %d groups per friend reached\n", name,
                        static_cast<int>(max_groups_per_creator));
        }
        char reply[max_message_length];
        std::snprintf(reply, sizeof reply,
                      "You have %d group chats already, the most per friend. Try again once one of them has closed.",
                      static_cast<int>(max_groups_per_creator));
        reply_text(tox, friend_number, reply);
        return;
    }

    // At the cap, empty rooms are recycled first (a flood of "group" leaves
    // only empty rooms behind); only rooms in use make the bot refuse.
    if (at_conference_cap(tox)) {
        sweep_empty_groups(tox);
    }
    // Still at the cap after the sweep means every room is in use, so the request is refused.
    if (at_conference_cap(tox)) {
        if (log) {
            std::printf("Group chat creation by %s refused: limit of %u groups reached\n", name,
                        static_cast<unsigned>(max_conferences));
        }
        char reply[max_message_length];
        std::snprintf(reply, sizeof reply, "Group chat limit reached (%u groups). Try again later.",
                      static_cast<unsigned>(max_conferences));
        reply_text(tox, friend_number, reply);
        return;
    }

    // The comparison ignores case, so "audio" and "AUDIO" both ask for audio; any other word makes
    // a text conference.
    const bool audio = strcasecmp(args.arg[1], "audio") == 0;
    const std::int64_t created = create_conference(tox, audio);
    if (created < 0) {
        if (log) {
            std::printf("Group chat creation by %s failed to initialize\n", name);
        }
        reply_text(tox, friend_number, "Group chat instance failed to initialize.");
        return;
    }
    // `created` is non-negative here, so the narrowing keeps the number the library returned.
    const auto number = static_cast<std::uint32_t>(created);

    const char *password = nullptr;
    const char *suffix = "";
    // A password is taken only when a second argument exists. Its length is checked only now, once
    // the conference exists: a password one byte longer than longest_password deletes the room,
    // and one of exactly that length is accepted.
    if (num_args >= 2) {
        if (std::strlen(args.arg[2]) > longest_password) {
            if (log) {
                std::printf("Group chat creation by %s failed: Password too long\n", name);
            }
            reply_text(tox, friend_number, "Group chat instance failed to initialize: Password too long");
            tox_conference_delete(tox, number, nullptr);
            return;
        }
        password = args.arg[2];
        suffix = " (Password protected)";
    }

    // The registry takes the number, the audio flag as 1 or 0, and the password, where null means
    // none. On -1 the conference is deleted so the library and the registry stay in step.
    if (group_add(number, audio ? 1 : 0, password) == -1) {
        if (log) {
            std::printf("Group chat creation by %s failed\n", name);
        }
        reply_text(tox, friend_number, "Group chat creation failed");
        tox_conference_delete(tox, number, nullptr);
        return;
    }
    // The new slot records the same key the per-creator limit above is checked with.
    group_set_creator(group_find(number), creator);
    if (log) {
        std::printf("Group chat %d created by %s%s\n", static_cast<int>(number), name, suffix);
    }
    char reply[max_message_length];
    std::snprintf(reply, sizeof reply, "Group chat %d created%s", static_cast<int>(number), suffix);
    reply_text(tox, friend_number, reply);
}

void handle_invite(Tox *tox, std::uint32_t friend_number, std::int32_t num_args, const CommandArgs &args)
{
    // With no arguments the invitation is for bot_state.default_room.
    std::int32_t n = bot_state.default_room;
    if (num_args > 0 && !parse_group_number(args.arg[1], &n)) {
        reply_text(tox, friend_number, "Error: Invalid group number");
        return;
    }
    const auto conference_number = static_cast<std::uint32_t>(n);
    // Only conferences in the registry can be joined; one the library holds but the registry lacks
    // is answered as missing.
    const std::int32_t slot = group_find(conference_number);
    if (slot == -1) {
        reply_text(tox, friend_number, "Group doesn't exist.");
        return;
    }
    DisplayName name;
    friend_display_name(tox, friend_number, name);

    const GroupRecord &group = group_at(slot);
    // `expected` is null for a room without a password, which is accepted without further checks.
    // `given` is null when no second argument was typed.
    const InvitePassword verdict = check_invite_password(
        tox, friend_number, name, {RoomKind::conference, conference_number},
        group.password_protected != 0 ? group.password : nullptr, num_args >= 2 ? args.arg[2] : nullptr);
    // The checker has already answered a locked-out friend, so nothing more is said.
    if (verdict == InvitePassword::locked_out) {
        return;
    }
    if (verdict == InvitePassword::wrong) {
        if (friend_log_allowed(tox, friend_number, monotonic_seconds())) {
            std::fprintf(stderr, "Failed to invite %s to group %d (invalid password)\n", name, static_cast<int>(n));
        }
        reply_text(tox, friend_number, "Invalid password.");
        return;
    }

    const std::uint64_t now = monotonic_seconds();
    // The serial separates this room from an earlier room that had the same number, so a wait left
    // over from the old room does not block the new one.
    const InviteRoom room{{RoomKind::conference, conference_number}, group.serial};
    // The repeat rule is checked only after the password passes. With a 60 s window, an invitation
    // at 100 s and a new request at 130 s gives a wait of 30.
    const std::uint64_t wait = invite_wait_seconds(friend_number, room, now);
    if (wait != 0) {
        char reply[max_message_length];
        std::snprintf(reply, sizeof reply, "Invitation to group %d already sent. Ask again in %u s if none arrived.",
                      static_cast<int>(n), static_cast<unsigned>(wait));
        reply_text(tox, friend_number, reply);
        return;
    }
    Tox_Err_Conference_Invite error = TOX_ERR_CONFERENCE_INVITE_OK;
    // `tox_conference_invite` reports failure only through `error`, which is checked below.
    tox_conference_invite(tox, friend_number, conference_number, &error);
    if (error != TOX_ERR_CONFERENCE_INVITE_OK) {
        if (friend_log_allowed(tox, friend_number, now)) {
            std::fprintf(stderr, "Failed to invite %s to group %d\n", name, static_cast<int>(n));
        }
        // The library's error code is passed on in the reply.
        reply_error(tox, friend_number, "Invite failed", static_cast<std::int32_t>(error));
        return;
    }
    // The invitation is noted only once it has been queued, so a failed invitation neither starts
    // the repeat wait nor counts in the reply budget.
    note_invite_sent(friend_number, room, now);
    if (friend_log_allowed(tox, friend_number, now)) {
        std::printf("Invited %s to group %d\n", name, static_cast<int>(n));
    }
}

}  // namespace zorvik
