// "help", "id" and "info": open to every friend, change nothing.
#include <cstdio>
#include <ctime>

#include "base/tox_id.hpp"
#include "base/tox_lists.hpp"
#include "bot_state.hpp"
#include "commands/handlers.hpp"
#include "commands/replies.hpp"
#include "groups/registry.hpp"
#include "storage/master_list.hpp"

namespace zorvik {

// Each part is derived separately and seconds are dropped: 90061 s gives 1 day, (90061/3600)%24 =
// 1 hour and (90061%3600)/60 = 1 minute, printed as "1d 1h 1m". A negative size becomes 0, so
// nothing is written and only the length is returned.
std::int32_t format_uptime(char *buffer, std::int32_t size, std::uint64_t elapsed_seconds)
{
    const std::uint64_t days = elapsed_seconds / 86400;
    const std::uint64_t hours = (elapsed_seconds / 3600) % 24;
    const std::uint64_t minutes = (elapsed_seconds % 3600) / 60;
    return std::snprintf(buffer, size < 0 ? 0 : static_cast<std::size_t>(size), "%lud %luh %lum",
                         static_cast<unsigned long>(days), static_cast<unsigned long>(hours),
                         static_cast<unsigned long>(minutes));
}

void handle_help(Tox *tox, std::uint32_t friend_number, std::int32_t, const CommandArgs &)
{
    // The lines go out in order; the first that cannot be sent ends the reply.
    const bool sent =
        reply_text(tox, friend_number, "info : Print my current status and list active group chats") &&
        reply_text(tox, friend_number, "id : Print my Tox ID") &&
        reply_text(tox, friend_number, "invite : Request invite to default group chat") &&
        reply_text(tox, friend_number, "invite <n> <p> : Request invite to group chat n (with password p if protected)") &&
        reply_text(tox, friend_number,
                   "group <type> <pass> : Creates a new groupchat with type: text | audio (optional password)")
#if ZORVIK_CHANNELS
        && reply_text(tox, friend_number,
                      "invite #<n> <p> : Request invite to channel n (with password p if protected)") &&
        reply_text(tox, friend_number,
                   "In my channels, more than 20 messages at once silence the sender there for 10 minutes")
#endif
        ;
    // The master lines follow only when every public line went out and the sender is a master.
    if (!sent || !is_master(tox, friend_number)) {
        return;
    }
#if ZORVIK_CHANNELS
    if (!reply_text(tox, friend_number,
                    "mod #<n> : A code that makes you a moderator of channel n when you say it there; "
                    "mods #<n> lists the moderators, unmod #<n> <name or key> takes the role back")) {
        return;
    }
#endif
    reply_text(tox, friend_number, "For a list of master commands see the commands.txt file");
}

void handle_id(Tox *tox, std::uint32_t friend_number, std::int32_t, const CommandArgs &)
{
    // The buffer holds two characters per address byte plus the terminating NUL.
    char id[2 * address_size + 1];
    format_tox_id(tox, id);
    reply_text(tox, friend_number, id);
}

namespace {

// One "Group ..." line of "info"; false when the peer count cannot be read.
bool format_conference_line(const Tox *tox, std::uint32_t conference_number, char (&line)[max_message_length])
{
    // If the peer count cannot be read, the line is skipped; handle_info goes on with the next
    // room.
    Tox_Err_Conference_Peer_Query error = TOX_ERR_CONFERENCE_PEER_QUERY_OK;
    const std::uint32_t peers = tox_conference_peer_count(tox, conference_number, &error);
    if (error != TOX_ERR_CONFERENCE_PEER_QUERY_OK) {
        return false;
    }
    // "None" is shown for a room missing from the registry and for one whose stored title is
    // empty.
    const char *title = "None";
    const std::int32_t slot = group_find(conference_number);
    if (slot >= 0 && group_at(slot).title_length != 0) {
        title = group_at(slot).title;
    }
    // The type is read with its error ignored, and anything other than AV is shown as Text.
    const bool audio = tox_conference_get_type(tox, conference_number, nullptr) == TOX_CONFERENCE_TYPE_AV;
    std::snprintf(line, sizeof line, "Group %d | %s | peers: %d | Title: %s", static_cast<int>(conference_number),
                  audio ? "Audio" : "Text", static_cast<int>(peers), title);
    return true;
}

}  // namespace

void handle_info(Tox *tox, std::uint32_t friend_number, std::int32_t, const CommandArgs &)
{
    char line[max_message_length];
    char uptime[64];
    // Uptime is measured with the wall clock against bot_state.start_time, not with
    // monotonic_seconds.
    const auto now = static_cast<std::uint64_t>(std::time(nullptr));
    format_uptime(uptime, sizeof uptime, now - bot_state.start_time);
    std::snprintf(line, sizeof line, "Uptime: %s", uptime);
    // Each line depends on the one before: the first send that fails ends the whole reply.
    if (!reply_text(tox, friend_number, line)) {
        return;
    }
    std::snprintf(line, sizeof line, "Friends: %d (%d online)", static_cast<int>(tox_self_get_friend_list_size(tox)),
                  static_cast<int>(bot_state.online_friends));
    if (!reply_text(tox, friend_number, line)) {
        return;
    }
    // Whole days only: a limit of 36 hours is shown as 1 day.
    std::snprintf(line, sizeof line, "Inactive friends are purged after %lu days",
                  static_cast<unsigned long>(bot_state.inactive_limit_seconds / seconds_per_day));
    if (!reply_text(tox, friend_number, line)) {
        return;
    }

    const NumberList chats = fetch_conference_list(tox);
    // The line means no room of either kind: channels are listed below.
    std::size_t rooms = chats.count;
#if ZORVIK_CHANNELS
    rooms += tox_group_get_number_groups(tox);
#endif
    // Because channels are counted here, the "No active groupchats" line appears only when there
    // are neither conferences nor channels.
    if (rooms == 0) {
        if (!reply_text(tox, friend_number, "No active groupchats")) {
            return;
        }
    }
    for (std::size_t i = 0; i < chats.count; ++i) {
        // A line that cannot be formatted is skipped, but a line that cannot be sent ends the
        // reply.
        if (format_conference_line(tox, chats.numbers[i], line) && !reply_text(tox, friend_number, line)) {
            return;
        }
    }
#if ZORVIK_CHANNELS
    reply_channel_lines(tox, friend_number);
#endif
}

}  // namespace zorvik
