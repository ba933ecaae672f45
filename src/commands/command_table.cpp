/*
 * Maps each command word to who may use it, how many arguments it needs, the reply when they are
 * missing, and its handlers. run_command splits the text, finds the row for the first token,
 * checks master rights and then the argument count, and calls one handler. A row can carry a
 * second handler for a first argument written "#n". Without ZORVIK_CHANNELS those slots are null
 * and the channel-only rows are absent. It returns -1 when the text cannot be split or the word is
 * unknown, and 0 once a reply or handler has run.
 */
#include "commands/command_table.hpp"

#include <cstring>

#include "commands/handlers.hpp"
#include "commands/replies.hpp"
#include "storage/master_list.hpp"

namespace zorvik {

constexpr Access anyone = Access::anyone;
constexpr Access master = Access::master;

#if ZORVIK_CHANNELS
// Without channels each "#n" slot is null, so run_command uses the plain handler instead.
#define CHANNEL_HANDLER(handler) handler
#else
#define CHANNEL_HANDLER(handler) nullptr
#endif

// The row with a null word ends the scan in find_command, so new rows go above it.
const CommandEntry command_table[] = {
    // word          who      args  reply when arguments are missing
    //      handler, handler for "#n"
#if ZORVIK_CHANNELS
    {"channel",       master,  2, "Usage: channel public|private \"<name>\" [<password>]",
        handle_channel, nullptr},
#endif
    {"default",       master,  1, "Error: Room number required", handle_default, nullptr},
    {"group",         anyone,  1, "Please specify the group type: audio or text", handle_group, nullptr},
    {"gmessage",      master,  1, "Error: Group number required",
        handle_gmessage, CHANNEL_HANDLER(handle_channel_gmessage)},
    {"help",          anyone,  0, nullptr, handle_help, nullptr},
    {"id",            anyone,  0, nullptr, handle_id, nullptr},
    {"info",          anyone,  0, nullptr, handle_info, nullptr},
    {"invite",        anyone,  0, nullptr, handle_invite, CHANNEL_HANDLER(handle_channel_invite)},
    {"leave",         master,  1, "Error: Group number required",
        handle_leave, CHANNEL_HANDLER(handle_channel_leave)},
#if ZORVIK_CHANNELS
    {"limit",         master,  2, "Usage: limit #<n> <count>", handle_channel_limit, nullptr},
#endif
    {"master",        master,  1, "Error: Tox ID required", handle_master, nullptr},
#if ZORVIK_CHANNELS
    {"mod",           master,  1, "Usage: mod #<n>", handle_mod, nullptr},
    {"mods",          master,  1, "Usage: mods #<n>", handle_mods, nullptr},
#endif
    {"name",          master,  1, "Error: Name required", handle_name, nullptr},
    {"passwd",        master,  1, "Error: group number required",
        handle_passwd, CHANNEL_HANDLER(handle_channel_passwd)},
    {"purge",         master,  1, "Error: number > 0 required", handle_purge, nullptr},
    {"status",        master,  1, "Error: status required", handle_status, nullptr},
    {"statusmessage", master,  1, "Error: message required", handle_statusmessage, nullptr},
#if ZORVIK_CHANNELS
    {"unmod",         master,  2, "Usage: unmod #<n> <name or key>", handle_unmod, nullptr},
#endif
    {"title",         master,  2, "Error: Two arguments are required",
        handle_title, CHANNEL_HANDLER(handle_channel_title)},
    {nullptr, anyone, 0, nullptr, nullptr, nullptr},
};

#undef CHANNEL_HANDLER

const CommandEntry *find_command(const char *word)
{
    // The match is exact and case-sensitive: "Help" finds no row.
    for (const CommandEntry *row = command_table; row->word != nullptr; ++row) {
        if (std::strcmp(row->word, word) == 0) {
            return row;
        }
    }
    return nullptr;
}

std::int32_t run_command(Tox *tox, std::uint32_t friend_number, const char *text)
{
    CommandArgs args;
    std::int32_t token_count = 0;
    if (split_command(text, &args, &token_count) != 0) {
        return -1;
    }
    const CommandEntry *row = find_command(args.arg[0]);
    if (row == nullptr) {
        return -1;
    }
    // The command word counts as a token too: "leave #2" gives token_count 2 and num_args 1.
    const std::int32_t num_args = token_count - 1;
    // Rights are checked before the argument count, so a non-master gets "Invalid command." rather
    // than the command's usage line.
    if (row->access == Access::master && !is_master(tox, friend_number)) {
        reply_text(tox, friend_number, "Invalid command.");
        return 0;
    }
    if (num_args < row->min_args) {
        reply_text(tox, friend_number, row->missing_args_reply);
        return 0;
    }
    // A first argument starting with '#' selects the channel handler only when the row has one;
    // otherwise the plain handler receives the "#n" text.
    const bool names_channel = num_args >= 1 && args.arg[1][0] == '#';
    const CommandHandler handler =
        names_channel && row->channel_handler != nullptr ? row->channel_handler : row->handler;
    handler(tox, friend_number, num_args, args);
    return 0;
}

}  // namespace zorvik
