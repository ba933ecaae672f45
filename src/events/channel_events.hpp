// The library's channel callbacks: peers joining and leaving the bot's
// channels (followed for "info", "mods" and the flood guard), their
// messages (read for moderator codes, counted by the flood guard) and
// moderation by others. The bot never joins other people's channels, so it
// registers no invitation callback.
#pragma once

#include <cstddef>
#include <cstdint>

#include <tox/tox.h>

namespace zorvik {

void on_channel_peer_join(Tox *tox, std::uint32_t group_number, std::uint32_t peer_id, void *user_data);

void on_channel_peer_exit(Tox *tox, std::uint32_t group_number, std::uint32_t peer_id,
                          Tox_Group_Exit_Type exit_type, const std::uint8_t *name, std::size_t name_length,
                          const std::uint8_t *part_message, std::size_t part_message_length, void *user_data);

// A message to everyone in the channel, and one to the bot alone: both may
// carry a moderator code, and both count for the flood guard.
void on_channel_message(Tox *tox, std::uint32_t group_number, std::uint32_t peer_id, Tox_Message_Type type,
                        const std::uint8_t *message, std::size_t length, std::uint32_t message_id,
                        void *user_data);
void on_channel_private_message(Tox *tox, std::uint32_t group_number, std::uint32_t peer_id,
                                Tox_Message_Type type, const std::uint8_t *message, std::size_t length,
                                std::uint32_t message_id, void *user_data);

void on_channel_moderation(Tox *tox, std::uint32_t group_number, std::uint32_t source_peer_id,
                           std::uint32_t target_peer_id, Tox_Group_Mod_Event event, void *user_data);

}  // namespace zorvik
