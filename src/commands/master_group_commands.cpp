// "leave", "passwd", "title", "gmessage" and "default": masters manage the
// bot's conferences. A sender who is not a master gets "Invalid command."
// and nothing else happens.
#include <cstdio>
#include <cstring>

#include "base/log_text.hpp"
#include "base/text.hpp"
#include "bot_state.hpp"
#include "commands/handlers.hpp"
#include "commands/replies.hpp"
#include "groups/registry.hpp"

namespace zorvik {

// The library conference is deleted first. The registry record is dropped only if the library
// accepted the number, and a number that fails to parse or to delete gets the same reply.
void handle_leave(Tox *tox, std::uint32_t friend_number, std::int32_t, const CommandArgs &args)
{
    std::int32_t n = 0;
    if (!parse_group_number(args.arg[1], &n)) {
        reply_text(tox, friend_number, "Error: Invalid group number");
        return;
    }
    const auto conference_number = static_cast<std::uint32_t>(n);
    if (!tox_conference_delete(tox, conference_number, nullptr)) {
        reply_text(tox, friend_number, "Error: Invalid group number");
        return;
    }
    group_remove(conference_number);
    DisplayName name;
    friend_display_name(tox, friend_number, name);
    // This log line does not go through friend_log_allowed, because only masters reach it.
    std::printf("Left group %d (%s)\n", static_cast<int>(n), name);
    char reply[max_message_length];
    std::snprintf(reply, sizeof reply, "Left group %d", static_cast<int>(n));
    reply_text(tox, friend_number, reply);
}

// With one argument the password is cleared; with two it is set. The length is checked before
// anything changes, so a password that is too long leaves the old one in place.
void handle_passwd(Tox *tox, std::uint32_t friend_number, std::int32_t num_args, const CommandArgs &args)
{
    std::int32_t n = 0;
    if (!parse_group_number(args.arg[1], &n)) {
        reply_text(tox, friend_number, "Error: Invalid group number");
        return;
    }
    // An unregistered number is refused even if the library holds that conference.
    const std::int32_t slot = group_find(static_cast<std::uint32_t>(n));
    if (slot == -1) {
        reply_text(tox, friend_number, "Error: Invalid group number");
        return;
    }
    if (num_args >= 2 && std::strlen(args.arg[2]) > longest_password) {
        reply_text(tox, friend_number, "Password too long");
        return;
    }
    DisplayName name;
    friend_display_name(tox, friend_number, name);
    if (num_args == 1) {
        group_set_password(slot, nullptr);
        reply_text(tox, friend_number, "No password set");
        std::printf("No password set for group %d by %s\n", static_cast<int>(n), name);
        return;
    }
    group_set_password(slot, args.arg[2]);  // at most 63 bytes, checked above
    reply_text(tox, friend_number, "Password set");
    std::printf("Password for group %d set by %s\n", static_cast<int>(n), name);
}

// The quotes are checked before the group number, so an unquoted title is refused even when the
// number is bad.
void handle_title(Tox *tox, std::uint32_t friend_number, std::int32_t, const CommandArgs &args)
{
    if (!is_quoted_token(args.arg[2])) {
        reply_text(tox, friend_number, "Error: title must be enclosed in quotes");
        return;
    }
    std::int32_t n = 0;
    if (!parse_group_number(args.arg[1], &n)) {
        reply_text(tox, friend_number, "Error: Invalid group number");
        return;
    }
    char title[max_message_length];
    // `unquote_token` gives the unquoted length, which the checks below use.
    const std::size_t length = unquote_token(args.arg[2], title);
    DisplayName name;
    friend_display_name(tox, friend_number, name);

    // The library refuses an empty title and one of 129 to 256 bytes with
    // INVALID_LENGTH, but keeps only the low 8 bits of a longer one's length
    // and sets a cut title; every such title is refused here with the same
    // error, before the library sees it.
    const auto conference_number = static_cast<std::uint32_t>(n);
    // The error starts as INVALID_LENGTH, so a length refused here goes down the failure path
    // without calling the library.
    Tox_Err_Conference_Title error = TOX_ERR_CONFERENCE_TITLE_INVALID_LENGTH;
    if (length != 0 && length <= max_name_length) {
        error = TOX_ERR_CONFERENCE_TITLE_OK;
        tox_conference_set_title(tox, conference_number, reinterpret_cast<const std::uint8_t *>(title), length,
                                 &error);
    }
    if (error != TOX_ERR_CONFERENCE_TITLE_OK) {
        // `make_log_safe` rewrites `title` in place, so it runs only after the library and the
        // registry have taken the unaltered text.
        make_log_safe(title);
        std::printf("%s failed to set the title '%s' for group %d\n", name, title, static_cast<int>(n));
        reply_error(tox, friend_number,
                    "Failed to set title. This may be caused by an invalid group number or an empty room",
                    static_cast<std::int32_t>(error));
        return;
    }
    // The registry copy is updated only after the library accepts the title; an unregistered
    // conference keeps its new title only in the library.
    const std::int32_t slot = group_find(conference_number);
    if (slot >= 0) {
        group_set_title(slot, title, length);
    }
    reply_text(tox, friend_number, "Group title set");
    make_log_safe(title);
    std::printf("%s set group %d title to %s\n", name, static_cast<int>(n), title);
}

void handle_gmessage(Tox *tox, std::uint32_t friend_number, std::int32_t num_args, const CommandArgs &args)
{
    // With one argument there is only the group number, so the message is missing.
    if (num_args == 1) {
        reply_text(tox, friend_number, "Error: Message required");
        return;
    }
    std::int32_t n = 0;
    // The number must both parse and name a registered room before the quotes are checked.
    if (!parse_group_number(args.arg[1], &n) || group_find(static_cast<std::uint32_t>(n)) == -1) {
        reply_text(tox, friend_number, "Error: Invalid group number");
        return;
    }
    if (!is_quoted_token(args.arg[2])) {
        reply_text(tox, friend_number, "Error: Message must be enclosed in quotes");
        return;
    }
    char message[max_message_length];
    const std::size_t length = unquote_token(args.arg[2], message);
    Tox_Err_Conference_Send_Message error = TOX_ERR_CONFERENCE_SEND_MESSAGE_OK;
    tox_conference_send_message(tox, static_cast<std::uint32_t>(n), TOX_MESSAGE_TYPE_NORMAL,
                                reinterpret_cast<const std::uint8_t *>(message), length, &error);
    // `report_room_message` is shared with other room kinds and reads 0 as success; the assertion
    // pins the conference OK code to that value.
    static_assert(TOX_ERR_CONFERENCE_SEND_MESSAGE_OK == 0, "report_room_message takes 0 as success");
    char room[32];
    // "group " plus any int value fits in 32 bytes.
    std::snprintf(room, sizeof room, "group %d", static_cast<int>(n));
    report_room_message(tox, friend_number, static_cast<std::int32_t>(error), room, message);
}

void handle_default(Tox *tox, std::uint32_t friend_number, std::int32_t, const CommandArgs &args)
{
    std::int32_t n = 0;
    // Negative numbers are refused, but the room is not required to exist; "invite" without a
    // number then answers "Group doesn't exist." until such a room is registered.
    if (!parse_group_number(args.arg[1], &n) || n < 0) {
        reply_text(tox, friend_number, "Error: Invalid room number");
        return;
    }
    bot_state.default_room = n;
    char reply[max_message_length];
    std::snprintf(reply, sizeof reply, "Default room number set to %d", static_cast<int>(n));
    reply_text(tox, friend_number, reply);
    DisplayName name;
    friend_display_name(tox, friend_number, name);
    // Ends with a newline like every other log line, so the next line is not
    // glued onto it.
    std::printf("Default room number set to %d by %s\n", static_cast<int>(n), name);
}

}  // namespace zorvik
