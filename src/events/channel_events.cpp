/*
 * Routes the library's channel callbacks into the bot's peer lists, flood guard and moderator
 * codes. Joins and exits keep the followed peers current. Both kinds of message pass through one
 * reader, which checks for a code and then counts the message for the flood guard. Moderation by
 * others is passed on so that a silence it settles is dropped.
 */
#include "events/channel_events.hpp"

#include "base/clock.hpp"
#include "commands/moderators.hpp"
#include "groups/channels.hpp"
#include "groups/flood_guard.hpp"

namespace zorvik {

namespace {

void read_channel_text(Tox *tox, std::uint32_t group_number, std::uint32_t peer_id, const std::uint8_t *message,
                       std::size_t length)
{
    const std::uint64_t now_ms = monotonic_milliseconds();
    // Whole seconds for the code check, cut down from milliseconds: 61500 ms gives 61.
    const std::uint64_t now = now_ms / 1000;
    ModeratorCode code;
    // The text is parsed as a code only while the channel has codes.
    if (channel_has_codes(group_number, now) && read_code_shape(message, length, code)) {
        redeem_code_said(tox, group_number, peer_id, code, now);
    }
    // Every message is counted, even one that redeemed a code.
    guard_channel_message(tox, group_number, peer_id, now_ms);
}

}  // namespace

void on_channel_peer_join(Tox *tox, std::uint32_t group_number, std::uint32_t peer_id, void *)
{
    note_channel_peer_joined(group_number, peer_id);
    // A returning silenced peer is found by key: his silence is lifted if due, otherwise it
    // follows his new peer ID.
    note_guarded_peer_joined(tox, group_number, peer_id, monotonic_seconds());
}

void on_channel_peer_exit(Tox *, std::uint32_t group_number, std::uint32_t peer_id, Tox_Group_Exit_Type exit_type,
                          const std::uint8_t *, std::size_t, const std::uint8_t *, std::size_t, void *)
{
    // Losing the connection to everyone comes as one event, not one per
    // peer.
    if (exit_type == TOX_GROUP_EXIT_TYPE_SELF_DISCONNECTED) {
        forget_channel_peers(group_number);
        return;
    }
    note_channel_peer_left(group_number, peer_id);
}

void on_channel_message(Tox *tox, std::uint32_t group_number, std::uint32_t peer_id, Tox_Message_Type,
                        const std::uint8_t *message, std::size_t length, std::uint32_t, void *)
{
    read_channel_text(tox, group_number, peer_id, message, length);
}

void on_channel_private_message(Tox *tox, std::uint32_t group_number, std::uint32_t peer_id, Tox_Message_Type,
                                const std::uint8_t *message, std::size_t length, std::uint32_t, void *)
{
    read_channel_text(tox, group_number, peer_id, message, length);
}

void on_channel_moderation(Tox *tox, std::uint32_t group_number, std::uint32_t source_peer_id,
                           std::uint32_t target_peer_id, Tox_Group_Mod_Event, void *)
{
    note_channel_moderation(tox, group_number, source_peer_id, target_peer_id);
}

}  // namespace zorvik
