// Channels: "channel" founds one, and "#n" in place of a conference number
// sends "invite", "title", "passwd", "gmessage" and "leave" here. Every
// change a channel goes through is saved at once: the save data is where
// the library keeps channels, their founder keys among them. A founding
// that cannot be saved is undone; a topic, password or leave that cannot
// be saved stays done (the library has applied it), and the master is told.
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "base/clock.hpp"
#include "base/log_text.hpp"
#include "base/text.hpp"
#include "base/tox_id.hpp"
#include "bot_state.hpp"
#include "commands/friend_log.hpp"
#include "commands/handlers.hpp"
#include "commands/invite_budget.hpp"
#include "commands/invite_password.hpp"
#include "commands/replies.hpp"
#include "commands/reply_budget.hpp"
#include "groups/channels.hpp"
#include "groups/moderator_codes.hpp"
#include "groups/silences.hpp"
#include "storage/save_data.hpp"

namespace zorvik {

namespace {

constexpr const char fallback_self_name[] = "Zorvik";

// The channel's password, NUL-terminated; false when it has none (or the
// library cannot report one that fits).
bool channel_password(const Tox *tox, std::uint32_t number, char (&password)[longest_channel_password + 1])
{
    const std::size_t size = tox_group_get_password_size(tox, number, nullptr);
    if (size == 0 || size > longest_channel_password ||
        !tox_group_get_password(tox, number, reinterpret_cast<std::uint8_t *>(password), nullptr)) {
        return false;
    }
    password[size] = '\0';
    return true;
}

// The password of `channel TYPE "NAME" PASSWORD`: a fourth token glued to
// the name's closing quote, or else the first word after the blank that
// ends the (empty) fourth token. Null when there is none.
const char *read_password_after_name(std::int32_t num_args, const CommandArgs &args,
                                     char (&word)[max_message_length])
{
    if (num_args >= 3 && args.arg[3][0] != '\0') {
        return args.arg[3];
    }
    if (num_args < 3 || args.tail == nullptr || args.tail[0] != ' ') {
        return nullptr;
    }
    // The tail lies inside the command text (at most 1371 bytes), so the
    // word fits the buffer.
    std::size_t length = 0;
    const char *from = args.tail + 1;
    while (from[length] != '\0' && from[length] != ' ' && length < sizeof word - 1) {
        word[length] = from[length];
        ++length;
    }
    word[length] = '\0';
    return length != 0 ? word : nullptr;
}

// True when the save data, and with it every channel, is on disk; a
// failure has been warned about by save_data.
bool save_channels(const Tox *tox)
{
    return save_data(tox, save_path) == 0;
}

InviteRoom invite_room(std::uint32_t number)
{
    return InviteRoom{{RoomKind::channel, number}, channel_serial(number)};
}

// Invites the sender, within the invitation budget; on failure he is told
// why. Logs either way, within the friend's log lines. An invitation he
// `asked` for counts for the repeat rule; the one that comes with founding
// does not (he may have missed it, and asks next).
bool invite_to_channel(Tox *tox, std::uint32_t friend_number, std::uint32_t number, const DisplayName &name,
                       bool asked)
{
    const std::uint64_t now = monotonic_seconds();
    Tox_Err_Group_Invite_Friend error = TOX_ERR_GROUP_INVITE_FRIEND_OK;
    tox_group_invite_friend(tox, number, friend_number, &error);
    if (error == TOX_ERR_GROUP_INVITE_FRIEND_OK) {
        if (asked) {
            note_invite_sent(friend_number, invite_room(number), now);
        } else {
            note_invite_queued(friend_number);
        }
        if (friend_log_allowed(tox, friend_number, now)) {
            std::printf("Invited %s to channel #%u\n", name, static_cast<unsigned>(number));
        }
        return true;
    }
    if (friend_log_allowed(tox, friend_number, now)) {
        std::fprintf(stderr, "Failed to invite %s to channel #%u (error %d)\n", name, static_cast<unsigned>(number),
                     static_cast<int>(error));
    }
    char reply[max_message_length];
    if (error == TOX_ERR_GROUP_INVITE_FRIEND_DISCONNECTED) {
        std::snprintf(reply, sizeof reply, "Channel #%u is not connected yet. Try again in a minute.",
                      static_cast<unsigned>(number));
        reply_text(tox, friend_number, reply);
    } else {
        reply_error(tox, friend_number, "Invite failed: I cannot reach you right now. Try again later",
                    static_cast<std::int32_t>(error));
    }
    return false;
}

}  // namespace

void handle_channel(Tox *tox, std::uint32_t friend_number, std::int32_t num_args, const CommandArgs &args)
{
    const bool is_public = strcasecmp(args.arg[1], "public") == 0;
    if (!is_public && strcasecmp(args.arg[1], "private") != 0) {
        reply_text(tox, friend_number, "Error: Channel type must be public or private");
        return;
    }
    if (!is_quoted_token(args.arg[2])) {
        reply_text(tox, friend_number, "Error: Channel name must be enclosed in quotes");
        return;
    }
    char channel_name[max_message_length];
    const std::size_t name_length = unquote_token(args.arg[2], channel_name);
    if (name_length == 0 || name_length > longest_channel_name) {
        reply_text(tox, friend_number, "Error: Channel name must be 1 to 48 bytes");
        return;
    }
    // The password follows the quoted name after a blank. The tokenizer
    // skips no blank after a closing quote, so it makes an empty fourth
    // token of that blank and leaves the password in the tail.
    char tail_word[max_message_length];
    const char *password = read_password_after_name(num_args, args, tail_word);
    const std::size_t password_length = password != nullptr ? std::strlen(password) : 0;
    if (password_length > longest_channel_password) {
        reply_text(tox, friend_number, "Error: Channel password must be 32 bytes at most");
        return;
    }
    DisplayName name;
    friend_display_name(tox, friend_number, name);
    if (tox_group_get_number_groups(tox) >= max_channels) {
        std::printf("Channel creation by %s refused: limit of %u channels reached\n", name,
                    static_cast<unsigned>(max_channels));
        char reply[max_message_length];
        std::snprintf(reply, sizeof reply, "Channel limit reached (%u channels). Leave one first.",
                      static_cast<unsigned>(max_channels));
        reply_text(tox, friend_number, reply);
        return;
    }
    const std::uint32_t places = channel_member_places(tox);
    if (places + channel_peer_limit > channel_member_budget) {
        std::printf("Channel creation by %s refused: %u of %u member places taken\n", name,
                    static_cast<unsigned>(places), static_cast<unsigned>(channel_member_budget));
        char reply[max_message_length];
        std::snprintf(reply, sizeof reply,
                      "Channel limit reached: %u of the %u member places are taken, and a new channel needs %u. "
                      "Lower a channel's peer limit (limit #<n> <count>) or leave one first.",
                      static_cast<unsigned>(places), static_cast<unsigned>(channel_member_budget),
                      static_cast<unsigned>(channel_peer_limit));
        reply_text(tox, friend_number, reply);
        return;
    }

    // The bot's own name in the channel: its profile name, which may be
    // empty (the library wants one) or, set by a master, up to 128 bytes.
    std::uint8_t self_name[max_name_length];
    std::size_t self_name_length = tox_self_get_name_size(tox);
    if (self_name_length == 0 || self_name_length > sizeof self_name) {
        self_name_length = sizeof fallback_self_name - 1;
        std::memcpy(self_name, fallback_self_name, self_name_length);
    } else {
        tox_self_get_name(tox, self_name);
    }
    Tox_Err_Group_New error = TOX_ERR_GROUP_NEW_OK;
    const std::uint32_t number =
        tox_group_new(tox, is_public ? TOX_GROUP_PRIVACY_STATE_PUBLIC : TOX_GROUP_PRIVACY_STATE_PRIVATE,
                      reinterpret_cast<const std::uint8_t *>(channel_name), name_length, self_name,
                      self_name_length, &error);
    if (error != TOX_ERR_GROUP_NEW_OK) {
        std::printf("Channel creation by %s failed (error %d)\n", name, static_cast<int>(error));
        reply_error(tox, friend_number, "Channel creation failed", static_cast<std::int32_t>(error));
        return;
    }
    forget_channel_peers(number);
    Tox_Err_Group_Set_Peer_Limit limit_error = TOX_ERR_GROUP_SET_PEER_LIMIT_OK;
    tox_group_set_peer_limit(tox, number, channel_peer_limit, &limit_error);
    Tox_Err_Group_Set_Password password_error = TOX_ERR_GROUP_SET_PASSWORD_OK;
    if (limit_error == TOX_ERR_GROUP_SET_PEER_LIMIT_OK && password != nullptr) {
        tox_group_set_password(tox, number, reinterpret_cast<const std::uint8_t *>(password), password_length,
                               &password_error);
    }
    if (limit_error != TOX_ERR_GROUP_SET_PEER_LIMIT_OK || password_error != TOX_ERR_GROUP_SET_PASSWORD_OK) {
        // A channel without its limit or its password is not the one asked
        // for: it is left at once, before anyone can join.
        tox_group_leave(tox, number, nullptr, 0, nullptr);
        const int code = limit_error != TOX_ERR_GROUP_SET_PEER_LIMIT_OK ? static_cast<int>(limit_error)
                                                                        : static_cast<int>(password_error);
        std::printf("Channel creation by %s failed to set the %s (error %d)\n", name,
                    limit_error != TOX_ERR_GROUP_SET_PEER_LIMIT_OK ? "peer limit" : "password", code);
        reply_error(tox, friend_number, "Channel creation failed", code);
        return;
    }
    if (!save_channels(tox)) {
        // A channel that is not on disk vanishes at an abnormal stop, its
        // founder keys with it, and leaves its members in a channel nobody
        // can manage: it is left before anyone joins.
        tox_group_leave(tox, number, nullptr, 0, nullptr);
        forget_channel_peers(number);
        std::fprintf(stderr, "Channel creation by %s undone: the channel could not be saved\n", name);
        reply_text(tox, friend_number, "Channel creation failed: it could not be saved (disk full?)");
        return;
    }

    const char *kind = is_public ? "public" : "private";
    const char *protection = password != nullptr ? ", password protected" : "";
    make_log_safe(channel_name);
    std::printf("Channel #%u '%s' (%s%s) created by %s\n", static_cast<unsigned>(number), channel_name, kind,
                protection, name);
    char reply[max_message_length];
    if (is_public) {
        std::uint8_t chat_id[channel_id_size] = {};
        tox_group_get_chat_id(tox, number, chat_id, nullptr);
        char chat_id_text[2 * channel_id_size + 1];
        format_public_key(chat_id, chat_id_text);
        std::snprintf(reply, sizeof reply, "Channel #%u created (%s%s). Chat ID: %s", static_cast<unsigned>(number),
                      kind, protection, chat_id_text);
    } else {
        std::snprintf(reply, sizeof reply, "Channel #%u created (%s%s)", static_cast<unsigned>(number), kind,
                      protection);
    }
    if (reply_text(tox, friend_number, reply)) {
        invite_to_channel(tox, friend_number, number, name, false);
    }
}

void handle_channel_invite(Tox *tox, std::uint32_t friend_number, std::int32_t num_args, const CommandArgs &args)
{
    std::uint32_t number = 0;
    if (!read_channel_number(tox, args.arg[1], &number)) {
        reply_text(tox, friend_number, "Channel doesn't exist.");
        return;
    }
    DisplayName name;
    friend_display_name(tox, friend_number, name);
    char password[longest_channel_password + 1];
    const bool protected_channel = channel_password(tox, number, password);
    const InvitePassword verdict = check_invite_password(tox, friend_number, name, {RoomKind::channel, number},
                                                         protected_channel ? password : nullptr,
                                                         num_args >= 2 ? args.arg[2] : nullptr);
    if (verdict == InvitePassword::locked_out) {
        return;
    }
    if (verdict == InvitePassword::wrong) {
        if (friend_log_allowed(tox, friend_number, monotonic_seconds())) {
            std::fprintf(stderr, "Failed to invite %s to channel #%u (invalid password)\n", name,
                         static_cast<unsigned>(number));
        }
        reply_text(tox, friend_number, "Invalid password.");
        return;
    }
    const std::uint64_t wait = invite_wait_seconds(friend_number, invite_room(number), monotonic_seconds());
    if (wait != 0) {
        char reply[max_message_length];
        std::snprintf(reply, sizeof reply,
                      "Invitation to channel #%u already sent. Ask again in %u s if none arrived.",
                      static_cast<unsigned>(number), static_cast<unsigned>(wait));
        reply_text(tox, friend_number, reply);
        return;
    }
    if (invite_to_channel(tox, friend_number, number, name, true)) {
        // A member who still holds the channel from before does not see a
        // new invite: the library drops it without a word.
        // The library asks for the password again when the invitation is
        // accepted: the client shows a prompt the friend may not expect.
        char reply[max_message_length];
        std::snprintf(reply, sizeof reply,
                      "Invite to channel #%u sent.%s If none arrives, leave your old copy of the channel and ask "
                      "again.",
                      static_cast<unsigned>(number),
                      protected_channel ? " Your client will ask for the password again when you accept it." : "");
        reply_text(tox, friend_number, reply);
    }
}

void handle_channel_title(Tox *tox, std::uint32_t friend_number, std::int32_t, const CommandArgs &args)
{
    if (!is_quoted_token(args.arg[2])) {
        reply_text(tox, friend_number, "Error: title must be enclosed in quotes");
        return;
    }
    std::uint32_t number = 0;
    if (!read_channel_number(tox, args.arg[1], &number)) {
        reply_text(tox, friend_number, "Error: Invalid channel number");
        return;
    }
    char topic[max_message_length];
    const std::size_t length = unquote_token(args.arg[2], topic);
    if (length > longest_channel_topic) {
        reply_text(tox, friend_number, "Error: Channel topic must be 512 bytes at most");
        return;
    }
    Tox_Err_Group_Topic_Set error = TOX_ERR_GROUP_TOPIC_SET_OK;
    tox_group_set_topic(tox, number, reinterpret_cast<const std::uint8_t *>(topic), length, &error);
    DisplayName name;
    friend_display_name(tox, friend_number, name);
    make_log_safe(topic);
    if (error != TOX_ERR_GROUP_TOPIC_SET_OK) {
        std::printf("%s failed to set the topic '%s' for channel #%u (error %d)\n", name, topic,
                    static_cast<unsigned>(number), static_cast<int>(error));
        reply_error(tox, friend_number, "Failed to set topic", static_cast<std::int32_t>(error));
        return;
    }
    std::printf("%s set channel #%u topic to %s\n", name, static_cast<unsigned>(number), topic);
    if (!save_channels(tox)) {
        std::fprintf(stderr,
                     "Channel #%u topic set by %s could not be saved: it may be lost if the bot stops before a "
                     "later save succeeds\n",
                     static_cast<unsigned>(number), name);
        reply_text(tox, friend_number,
                   "Channel topic set, but it could not be saved (disk full?): it may be lost if I stop before a "
                   "later save succeeds");
        return;
    }
    reply_text(tox, friend_number, "Channel topic set");
}

void handle_channel_passwd(Tox *tox, std::uint32_t friend_number, std::int32_t num_args, const CommandArgs &args)
{
    std::uint32_t number = 0;
    if (!read_channel_number(tox, args.arg[1], &number)) {
        reply_text(tox, friend_number, "Error: Invalid channel number");
        return;
    }
    const char *password = num_args >= 2 ? args.arg[2] : nullptr;
    const std::size_t length = password != nullptr ? std::strlen(password) : 0;
    if (length > longest_channel_password) {
        reply_text(tox, friend_number, "Password too long (32 bytes at most for a channel)");
        return;
    }
    Tox_Err_Group_Set_Password error = TOX_ERR_GROUP_SET_PASSWORD_OK;
    tox_group_set_password(tox, number, reinterpret_cast<const std::uint8_t *>(password), length, &error);
    if (error != TOX_ERR_GROUP_SET_PASSWORD_OK) {
        reply_error(tox, friend_number, "Failed to set password", static_cast<std::int32_t>(error));
        return;
    }
    DisplayName name;
    friend_display_name(tox, friend_number, name);
    if (password == nullptr) {
        std::printf("No password set for channel #%u by %s\n", static_cast<unsigned>(number), name);
    } else {
        std::printf("Password for channel #%u set by %s\n", static_cast<unsigned>(number), name);
    }
    if (!save_channels(tox)) {
        std::fprintf(stderr,
                     "Channel #%u password change by %s could not be saved: the old password may come back if "
                     "the bot stops before a later save succeeds\n",
                     static_cast<unsigned>(number), name);
        reply_text(tox, friend_number,
                   password == nullptr ? "No password set, but it could not be saved (disk full?): the old "
                                         "password may come back if I stop before a later save succeeds"
                                       : "Password set, but it could not be saved (disk full?): the old password "
                                         "may come back if I stop before a later save succeeds");
        return;
    }
    reply_text(tox, friend_number, password == nullptr ? "No password set" : "Password set");
}

void handle_channel_limit(Tox *tox, std::uint32_t friend_number, std::int32_t, const CommandArgs &args)
{
    std::uint32_t number = 0;
    if (!read_channel_number(tox, args.arg[1], &number)) {
        reply_text(tox, friend_number, "Error: Invalid channel number");
        return;
    }
    std::int32_t count = 0;
    char reply[max_message_length];
    if (!parse_group_number(args.arg[2], &count) || count < 1 ||
        count > longest_channel_peer_limit) {
        std::snprintf(reply, sizeof reply, "Error: Peer limit must be a number from 1 to %u",
                      static_cast<unsigned>(longest_channel_peer_limit));
        reply_text(tox, friend_number, reply);
        return;
    }
    if (!founds_channel(tox, number)) {
        reply_text(tox, friend_number, "Error: Only the founder can change the peer limit, and I am not it here");
        return;
    }
    const auto wanted = static_cast<std::uint16_t>(count);  // at most longest_channel_peer_limit
    const std::uint32_t places = channel_member_places(tox);
    const std::uint32_t current = tox_group_get_peer_limit(tox, number, nullptr);
    const std::uint32_t others = places > current ? places - current : 0;
    if (others + wanted > channel_member_budget) {
        std::snprintf(reply, sizeof reply,
                      "Peer limit refused: the channels would hold %u members, more than the %u I am sized for. "
                      "The most for channel #%u now is %u.",
                      static_cast<unsigned>(others + wanted), static_cast<unsigned>(channel_member_budget),
                      static_cast<unsigned>(number), static_cast<unsigned>(channel_member_budget - others));
        reply_text(tox, friend_number, reply);
        return;
    }
    Tox_Err_Group_Set_Peer_Limit error = TOX_ERR_GROUP_SET_PEER_LIMIT_OK;
    tox_group_set_peer_limit(tox, number, wanted, &error);
    if (error != TOX_ERR_GROUP_SET_PEER_LIMIT_OK) {
        reply_error(tox, friend_number, "Failed to set the peer limit", static_cast<std::int32_t>(error));
        return;
    }
    DisplayName name;
    friend_display_name(tox, friend_number, name);
    std::printf("Peer limit of channel #%u set to %u by %s\n", static_cast<unsigned>(number),
                static_cast<unsigned>(wanted), name);
    if (!save_channels(tox)) {
        std::fprintf(stderr,
                     "Channel #%u peer limit change by %s could not be saved: the old limit may come back if the "
                     "bot stops before a later save succeeds\n",
                     static_cast<unsigned>(number), name);
        std::snprintf(reply, sizeof reply,
                      "Peer limit of channel #%u set to %u, but it could not be saved (disk full?): the old limit "
                      "may come back if I stop before a later save succeeds",
                      static_cast<unsigned>(number), static_cast<unsigned>(wanted));
        reply_text(tox, friend_number, reply);
        return;
    }
    std::snprintf(reply, sizeof reply, "Peer limit of channel #%u set to %u", static_cast<unsigned>(number),
                  static_cast<unsigned>(wanted));
    reply_text(tox, friend_number, reply);
}

void handle_channel_gmessage(Tox *tox, std::uint32_t friend_number, std::int32_t num_args, const CommandArgs &args)
{
    if (num_args == 1) {
        reply_text(tox, friend_number, "Error: Message required");
        return;
    }
    std::uint32_t number = 0;
    if (!read_channel_number(tox, args.arg[1], &number)) {
        reply_text(tox, friend_number, "Error: Invalid channel number");
        return;
    }
    if (!is_quoted_token(args.arg[2])) {
        reply_text(tox, friend_number, "Error: Message must be enclosed in quotes");
        return;
    }
    char message[max_message_length];
    const std::size_t length = unquote_token(args.arg[2], message);
    // A command holds at most 1371 bytes, so its quoted text always fits a
    // channel message; the check keeps that true should either limit move.
    static_assert(max_message_length - 1 <= longest_channel_message);
    Tox_Err_Group_Send_Message error = TOX_ERR_GROUP_SEND_MESSAGE_OK;
    tox_group_send_message(tox, number, TOX_MESSAGE_TYPE_NORMAL, reinterpret_cast<const std::uint8_t *>(message),
                           length, &error);
    static_assert(TOX_ERR_GROUP_SEND_MESSAGE_OK == 0, "report_room_message takes 0 as success");
    char room[32];
    std::snprintf(room, sizeof room, "channel #%u", static_cast<unsigned>(number));
    report_room_message(tox, friend_number, static_cast<std::int32_t>(error), room, message);
}

void handle_channel_leave(Tox *tox, std::uint32_t friend_number, std::int32_t, const CommandArgs &args)
{
    std::uint32_t number = 0;
    if (!read_channel_number(tox, args.arg[1], &number)) {
        reply_text(tox, friend_number, "Error: Invalid channel number");
        return;
    }
    const bool founder = founds_channel(tox, number);
    if (!tox_group_leave(tox, number, nullptr, 0, nullptr)) {
        reply_text(tox, friend_number, "Error: Invalid channel number");
        return;
    }
    forget_channel_peers(number);
    forget_channel_codes(number);
    forget_channel_silences(number);
    DisplayName name;
    friend_display_name(tox, friend_number, name);
    std::printf("Left channel #%u (%s)\n", static_cast<unsigned>(number), name);
    char reply[max_message_length];
    if (!save_channels(tox)) {
        // The last save still holds the channel: a bot that stops before its
        // next save succeeds is back in it on its next start.
        std::fprintf(stderr,
                     "Leaving channel #%u (%s) could not be saved: the bot may be back in it if it stops "
                     "before a later save succeeds\n",
                     static_cast<unsigned>(number), name);
        std::snprintf(reply, sizeof reply,
                      "Left channel #%u, but this could not be saved (disk full?): I may be back in the channel "
                      "if I stop before a later save succeeds",
                      static_cast<unsigned>(number));
    } else if (founder) {
        std::snprintf(reply, sizeof reply,
                      "Left channel #%u. Its founder keys are gone for good: nobody can change its topic, "
                      "password or moderators any more.",
                      static_cast<unsigned>(number));
    } else {
        std::snprintf(reply, sizeof reply, "Left channel #%u", static_cast<unsigned>(number));
    }
    reply_text(tox, friend_number, reply);
}

void reply_channel_lines(Tox *tox, std::uint32_t friend_number)
{
    std::uint32_t numbers[max_channels];
    const std::size_t count = list_channels(tox, numbers, max_channels);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t number = numbers[i];
        // Each text is fetched only when its size fits the buffer: the
        // library writes it whole.
        char channel_name[longest_channel_name + 1] = {};
        const std::size_t name_size = tox_group_get_name_size(tox, number, nullptr);
        if (name_size < sizeof channel_name &&
            tox_group_get_name(tox, number, reinterpret_cast<std::uint8_t *>(channel_name), nullptr)) {
            channel_name[name_size] = '\0';
        }
        char topic[longest_channel_topic + 1] = {};
        const std::size_t topic_size = tox_group_get_topic_size(tox, number, nullptr);
        if (topic_size < sizeof topic &&
            tox_group_get_topic(tox, number, reinterpret_cast<std::uint8_t *>(topic), nullptr)) {
            topic[topic_size] = '\0';
        }
        const bool is_public = tox_group_get_privacy_state(tox, number, nullptr) == TOX_GROUP_PRIVACY_STATE_PUBLIC;
        // The bot counts itself, as the conference lines do.
        const unsigned peers = static_cast<unsigned>(channel_peers_seen(number)) + 1;
        char line[max_message_length];
        // Name (48), topic (512) and chat ID (64) leave the line far below
        // the message limit.
        const int length = std::snprintf(line, sizeof line, "Channel #%u | %s | peers: %u | Name: %s | Topic: %s",
                                         static_cast<unsigned>(number), is_public ? "Public" : "Private", peers,
                                         channel_name, topic[0] != '\0' ? topic : "None");
        // A protected channel's chat ID stays out of the line: the library
        // checks the password of a join by ID itself, with no lock-out and
        // nothing in the bot's log, so anyone with the ID could guess freely.
        Tox_Err_Group_State_Query password_error = TOX_ERR_GROUP_STATE_QUERY_OK;
        const bool open = tox_group_get_password_size(tox, number, &password_error) == 0 &&
                          password_error == TOX_ERR_GROUP_STATE_QUERY_OK;
        if (is_public && open && length > 0) {
            std::uint8_t chat_id[channel_id_size] = {};
            tox_group_get_chat_id(tox, number, chat_id, nullptr);
            char chat_id_text[2 * channel_id_size + 1];
            format_public_key(chat_id, chat_id_text);
            std::snprintf(line + length, sizeof line - static_cast<std::size_t>(length), " | Chat ID: %s",
                          chat_id_text);
        }
        if (!reply_text(tox, friend_number, line)) {
            return;
        }
    }
}

}  // namespace zorvik
