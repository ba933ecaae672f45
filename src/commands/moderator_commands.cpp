// "mod #n", "mods #n" and "unmod #n <name or key prefix>", and the code
// said in the channel that ends "mod". The library keeps the moderator
// list with the channel, in the save data, so every change of it is saved
// at once, as the other channel changes are.
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "base/clock.hpp"
#include "base/text.hpp"
#include "base/tox_id.hpp"
#include "commands/handlers.hpp"
#include "commands/moderators.hpp"
#include "commands/replies.hpp"
#include "groups/channels.hpp"
#include "limits.hpp"
#include "storage/master_list.hpp"
#include "storage/save_data.hpp"

namespace zorvik {

namespace {

// The peer IDs followed in a channel, at most channel_peer_slots.
struct PeerIds {
    std::uint32_t ids[channel_peer_slots];
    std::size_t count;
};

// Keeps, in the order channel_peer_ids gave them, the followed peers whose role is moderator right
// now. The filter writes back into the same array, which works because the write index
// moderators.count never passes the read index i. With five followed peers of which the second and
// fourth are moderators, ids starts {p2, p4, ...} and count is 2.
void moderators_of(const Tox *tox, std::uint32_t number, PeerIds &moderators)
{
    const std::size_t followed = channel_peer_ids(number, moderators.ids, channel_peer_slots);
    moderators.count = 0;
    for (std::size_t i = 0; i < followed; ++i) {
        // The role is asked of the library on each call, so the result shows roles as they stand
        // now, not as the bot last set them.
        if (tox_group_peer_get_role(tox, number, moderators.ids[i], nullptr) == TOX_GROUP_ROLE_MODERATOR) {
            moderators.ids[moderators.count++] = moderators.ids[i];
        }
    }
}

// Reads the channel of a moderator command and checks that the bot can
// name moderators there; otherwise answers why and returns false.
bool moderated_channel(Tox *tox, std::uint32_t friend_number, const char *text, std::uint32_t *number)
{
    if (!read_channel_number(tox, text, number)) {
        reply_text(tox, friend_number, "Error: Invalid channel number");
        return false;
    }
    // Both mod and unmod need the bot to be founder, so the check is shared and the master learns
    // why nothing happened.
    if (!founds_channel(tox, *number)) {
        reply_text(tox, friend_number, "Error: Only the founder can name moderators, and I am not it here");
        return false;
    }
    return true;
}

// True when `target` names the moderator: his whole name, or the start of
// his key in the channel (4 hex digits at least, either case).
bool names_moderator(const Tox *tox, std::uint32_t number, std::uint32_t peer_id, const char *target)
{
    PeerName name;
    // The name must match whole and with the same case; a name that fails here may still match
    // below as a key prefix.
    if (channel_peer_name(tox, number, peer_id, name) && std::strcmp(name, target) == 0) {
        return true;
    }
    const std::size_t length = std::strlen(target);
    std::uint8_t key[TOX_GROUP_PEER_PUBLIC_KEY_SIZE] = {};
    // Fewer than 4 digits would match too many keys, and more than the whole key text can never be
    // a prefix. A key that cannot be read rules out a key match.
    if (length < 4 || length > 2 * sizeof key || !channel_peer_key(tox, number, peer_id, key)) {
        return false;
    }
    char key_text[2 * sizeof key + 1];
    format_public_key(key, key_text);
    // Only the first `length` characters are compared, ignoring case, so "AB12" and "ab12" both
    // match a key text starting "ab12...".
    return strncasecmp(key_text, target, length) == 0;
}

}  // namespace

// Issues a one-time code tied to the asking master and the channel, and sends it to him; nothing
// in the channel changes until the code is said there and redeem_code_said accepts it.
void handle_mod(Tox *tox, std::uint32_t friend_number, std::int32_t, const CommandArgs &args)
{
    std::uint32_t number = 0;
    if (!moderated_channel(tox, friend_number, args.arg[1], &number)) {
        return;
    }
    std::uint8_t master_key[public_key_size] = {};
    // The code is bound to the master's public key, not his friend number, so redeem_code_said can
    // find him again by key later.
    tox_friend_get_public_key(tox, friend_number, master_key, nullptr);
    ModeratorCode code;
    char reply[max_message_length];
    // Each refusal answers and returns before any code exists, so the code reply below is sent
    // only when a code was issued.
    switch (issue_moderator_code(master_key, number, monotonic_seconds(), code)) {
    case CodeIssue::master_full:
        // The minutes are whole minutes and truncate: moderator_code_seconds of 90 would read as 1
        // min.
        std::snprintf(reply, sizeof reply,
                      "Error: You have %u codes waiting for other channels. Use one or let it expire (%u min) "
                      "first.",
                      static_cast<unsigned>(codes_per_master), static_cast<unsigned>(moderator_code_seconds / 60));
        reply_text(tox, friend_number, reply);
        return;
    case CodeIssue::table_full:
        reply_text(tox, friend_number, "Error: Too many codes are waiting. Try again in a few minutes.");
        return;
    case CodeIssue::no_randomness:
        // Missing randomness is for the operator, so it goes to standard error; the master is only
        // asked to try again.
        std::fprintf(stderr, "No random bytes for a moderator code\n");
        reply_text(tox, friend_number, "Error: No code could be made. Try again later.");
        return;
    case CodeIssue::issued:
        break;
    }
    DisplayName name;
    friend_display_name(tox, friend_number, name);
    // The log line names the channel and the master but not the code, so only the reply carries
    // it.
    std::printf("Moderator code for channel #%u given to %s\n", static_cast<unsigned>(number), name);
    std::snprintf(reply, sizeof reply,
                  "Say this code in channel #%u within %u minutes, to everyone or privately to me there, and I "
                  "will make you a moderator. It works once: code %s",
                  static_cast<unsigned>(number), static_cast<unsigned>(moderator_code_seconds / 60), code);
    reply_text(tox, friend_number, reply);
}

// Unlike mod and unmod, this does not call moderated_channel, so the bot need not be founder to
// list a channel's moderators.
void handle_mods(Tox *tox, std::uint32_t friend_number, std::int32_t, const CommandArgs &args)
{
    std::uint32_t number = 0;
    if (!read_channel_number(tox, args.arg[1], &number)) {
        reply_text(tox, friend_number, "Error: Invalid channel number");
        return;
    }
    PeerIds moderators;
    moderators_of(tox, number, moderators);
    char line[max_message_length];
    // The library names the moderators of its list only among the peers
    // present, so that is what the answer can show.
    if (moderators.count == 0) {
        std::snprintf(line, sizeof line, "No moderator of channel #%u is in the channel now",
                      static_cast<unsigned>(number));
        reply_text(tox, friend_number, line);
        return;
    }
    std::snprintf(line, sizeof line, "Moderators of channel #%u in the channel now: %u",
                  static_cast<unsigned>(number), static_cast<unsigned>(moderators.count));
    // Each line is its own message; the first one the library refuses ends the listing, so a full
    // queue cuts the list short rather than leaving gaps in it.
    if (!reply_text(tox, friend_number, line)) {
        return;
    }
    for (std::size_t i = 0; i < moderators.count; ++i) {
        PeerLabel label;
        channel_peer_label(tox, number, moderators.ids[i], label);
        if (!reply_text(tox, friend_number, label)) {
            return;
        }
    }
}

// Takes the moderator role back from exactly one present moderator named by arg[2], making him an
// ordinary user, and saves at once.
void handle_unmod(Tox *tox, std::uint32_t friend_number, std::int32_t, const CommandArgs &args)
{
    std::uint32_t number = 0;
    if (!moderated_channel(tox, friend_number, args.arg[1], &number)) {
        return;
    }
    char target[max_message_length];
    // A quoted argument lets a name with spaces be given; an unquoted one is copied as it stands,
    // cut to the buffer if longer.
    if (is_quoted_token(args.arg[2])) {
        unquote_token(args.arg[2], target);
    } else {
        std::snprintf(target, sizeof target, "%s", args.arg[2]);
    }
    PeerIds moderators;
    moderators_of(tox, number, moderators);
    std::size_t matches = 0;
    std::uint32_t match = 0;
    // Every moderator is tried, not only up to the first hit, so that an ambiguous target is
    // refused. Keys starting "AB12CD" and "ab12ef" both match "ab12", matches becomes 2 and nobody
    // is demoted; match is used only when matches is 1.
    for (std::size_t i = 0; i < moderators.count; ++i) {
        if (names_moderator(tox, number, moderators.ids[i], target)) {
            ++matches;
            match = moderators.ids[i];
        }
    }
    char reply[max_message_length];
    if (matches != 1) {
        if (matches == 0) {
            std::snprintf(reply, sizeof reply,
                          "Error: No moderator in channel #%u now has that name or key (mods #%u lists them)",
                          static_cast<unsigned>(number), static_cast<unsigned>(number));
        } else {
            std::snprintf(reply, sizeof reply,
                          "Error: %u moderators of channel #%u match. Give more of the key (mods #%u lists them)",
                          static_cast<unsigned>(matches), static_cast<unsigned>(number),
                          static_cast<unsigned>(number));
        }
        reply_text(tox, friend_number, reply);
        return;
    }
    PeerLabel label;
    channel_peer_label(tox, number, match, label);
    Tox_Err_Group_Set_Role error = TOX_ERR_GROUP_SET_ROLE_OK;
    // The peer is set to user, not observer, so he is no longer a moderator but can still speak in
    // the channel.
    tox_group_set_role(tox, number, match, TOX_GROUP_ROLE_USER, &error);
    // On any error nothing is logged as changed and nothing is saved; the master sees the
    // library's code.
    if (error != TOX_ERR_GROUP_SET_ROLE_OK) {
        reply_error(tox, friend_number, "Failed to change the role", static_cast<std::int32_t>(error));
        return;
    }
    DisplayName name;
    friend_display_name(tox, friend_number, name);
    std::printf("%s is no longer a moderator of channel #%u (%s)\n", label, static_cast<unsigned>(number), name);
    // The change is already in effect in the channel, so a failed save is still reported as done,
    // with a warning that a stop before the next good save could lose it.
    if (save_data(tox, save_path) != 0) {
        std::fprintf(stderr, "Moderator change of channel #%u by %s could not be saved\n",
                     static_cast<unsigned>(number), name);
        std::snprintf(reply, sizeof reply,
                      "%s is no longer a moderator of channel #%u, but it could not be saved (disk full?): it may "
                      "be lost if I stop before a later save succeeds",
                      label, static_cast<unsigned>(number));
    } else {
        std::snprintf(reply, sizeof reply, "%s is no longer a moderator of channel #%u", label,
                      static_cast<unsigned>(number));
    }
    reply_text(tox, friend_number, reply);
}

// Called for a code-shaped message said in a channel; check_moderator_code matches the code
// against this channel and the speaker's channel key, and hands back the key of the master it was
// issued to.
void redeem_code_said(Tox *tox, std::uint32_t number, std::uint32_t peer_id, const ModeratorCode &code,
                      std::uint64_t now)
{
    std::uint8_t peer_key[TOX_GROUP_PEER_PUBLIC_KEY_SIZE] = {};
    std::uint8_t master_key[public_key_size] = {};
    // A peer whose key cannot be read, or a code that does not check out, ends here with no answer
    // to anyone.
    if (!channel_peer_key(tox, number, peer_id, peer_key) ||
        check_moderator_code(number, peer_key, code, now, master_key) != CodeCheck::redeemed) {
        return;
    }
    // A master struck from the list since he asked is no master now.
    Tox_Err_Friend_By_Public_Key found = TOX_ERR_FRIEND_BY_PUBLIC_KEY_OK;
    // The friend number is looked up again by key, because the master may have been deleted as a
    // friend since he asked; `found` records whether there is anyone to answer.
    const std::uint32_t friend_number = tox_friend_by_public_key(tox, master_key, &found);
    // Master status and founder rights are checked again now, not only when the code was issued;
    // if either is gone, nothing changes and nobody is told.
    if (!is_master_key(master_key) || !founds_channel(tox, number)) {
        return;
    }
    // Gates every friend message below; the log lines are written whether or not the master can be
    // answered.
    const bool answer = found == TOX_ERR_FRIEND_BY_PUBLIC_KEY_OK;
    DisplayName name = "a master who is no friend now";
    if (answer) {
        friend_display_name(tox, friend_number, name);
    }
    PeerLabel label;
    channel_peer_label(tox, number, peer_id, label);
    char reply[max_message_length];
    // A peer who is already a moderator changes nothing, so nothing is saved; the master is only
    // told so.
    if (tox_group_peer_get_role(tox, number, peer_id, nullptr) == TOX_GROUP_ROLE_MODERATOR) {
        std::snprintf(reply, sizeof reply, "You are already a moderator of channel #%u, as %s",
                      static_cast<unsigned>(number), label);
        if (answer) {
            reply_text(tox, friend_number, reply);
        }
        return;
    }
    Tox_Err_Group_Set_Role error = TOX_ERR_GROUP_SET_ROLE_OK;
    tox_group_set_role(tox, number, peer_id, TOX_GROUP_ROLE_MODERATOR, &error);
    // A failed role change is logged and reported, and nothing is saved because nothing changed.
    if (error != TOX_ERR_GROUP_SET_ROLE_OK) {
        std::fprintf(stderr, "Failed to make %s a moderator of channel #%u for %s (error %d)\n", label,
                     static_cast<unsigned>(number), name, static_cast<int>(error));
        std::snprintf(reply, sizeof reply,
                      "Error: I could not make you a moderator of channel #%u (error %d). Ask for a new code "
                      "with mod #%u",
                      static_cast<unsigned>(number), static_cast<int>(error), static_cast<unsigned>(number));
    } else {
        std::printf("%s is now a moderator of channel #%u, proven by the code of %s\n", label,
                    static_cast<unsigned>(number), name);
        // Saved right after the change so that the new moderator survives a restart; a failed save
        // still reports the promotion, with a warning, since the role is already set in the
        // channel.
        const bool saved = save_data(tox, save_path) == 0;
        if (!saved) {
            std::fprintf(stderr, "Moderator change of channel #%u for %s could not be saved\n",
                         static_cast<unsigned>(number), name);
        }
        std::snprintf(reply, sizeof reply,
                      "You are now a moderator of channel #%u, as %s. From your client you can kick peers, "
                      "silence them (set them to observer) and set the topic.%s",
                      static_cast<unsigned>(number), label,
                      saved ? "" : " It could not be saved (disk full?): it may be lost if I stop before a later "
                                   "save succeeds");
    }
    // The answer goes to the master by friend message, never into the channel; it says "you"
    // because the master is the one who said the code there.
    if (answer) {
        reply_text(tox, friend_number, reply);
    }
}

}  // namespace zorvik
