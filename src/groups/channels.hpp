// Channels: the library's new-style group chats, which the bot founds and
// keeps across restarts (the library saves them). The library numbers them
// itself: a number freed by leaving is reused, and the numbers are closed up
// at the next start. It has no peer count, so the bot counts the peers it
// has seen join and leave since it started.
#pragma once

#include <cstddef>
#include <cstdint>

#include <tox/tox.h>

#include "limits.hpp"

namespace zorvik {

// The library's limits, checked before it sees a text (it refuses longer
// ones rather than cutting them).
inline constexpr std::size_t longest_channel_name = TOX_GROUP_MAX_GROUP_NAME_LENGTH;      // 48
inline constexpr std::size_t longest_channel_topic = TOX_GROUP_MAX_TOPIC_LENGTH;          // 512
inline constexpr std::size_t longest_channel_password = TOX_GROUP_MAX_PASSWORD_SIZE;      // 32
inline constexpr std::size_t longest_channel_message = TOX_GROUP_MAX_MESSAGE_LENGTH;      // 1372
inline constexpr std::size_t channel_id_size = TOX_GROUP_CHAT_ID_SIZE;                    // 32

// True when the library holds channel `number`.
bool channel_exists(const Tox *tox, std::uint32_t number);

// Reads "#n" typed by a friend: false for anything else, and for a number
// the library does not hold.
bool read_channel_number(const Tox *tox, const char *text, std::uint32_t *number);

// True when the bot is the channel's founder: only the founder names
// moderators, and the flood guard runs only where the bot is it.
bool founds_channel(const Tox *tox, std::uint32_t number);

// A peer's key in the channel (not his Tox ID); false when the peer is not
// there.
bool channel_peer_key(const Tox *tox, std::uint32_t number, std::uint32_t peer_id,
                      std::uint8_t (&key)[TOX_GROUP_PEER_PUBLIC_KEY_SIZE]);

// A peer's name in the channel as the library holds it, NUL-terminated;
// false (and the empty text) when it cannot be read.
using PeerName = char[TOX_MAX_NAME_LENGTH + 1];
bool channel_peer_name(const Tox *tox, std::uint32_t number, std::uint32_t peer_id, PeerName &name);

// "NAME (KEY8)": a peer's name, log-safe, and the first 8 hex digits of his
// key in the channel, as log lines and replies show a peer.
using PeerLabel = char[TOX_MAX_NAME_LENGTH + 16];
void channel_peer_label(const Tox *tox, std::uint32_t number, std::uint32_t peer_id, PeerLabel &label);

// The channel numbers the library holds, lowest first, up to `capacity` of
// them; returns how many were written.
std::size_t list_channels(const Tox *tox, std::uint32_t *numbers, std::size_t capacity);

// The member places of every channel the library holds: the sum of their
// peer limits.
std::uint32_t channel_member_places(const Tox *tox);

// The number of peers other than the bot seen in the channel now; 0 for a
// number the bot does not follow (max_channels and above).
std::uint32_t channel_peers_seen(std::uint32_t number);

// The peer IDs seen in the channel now, up to `capacity` of them; returns
// how many were written.
std::size_t channel_peer_ids(std::uint32_t number, std::uint32_t *ids, std::size_t capacity);

// A peer joined: followed while there is a slot (channel_peer_slots, more
// than any peer limit the bot sets), so a count never passes what the
// library itself admits.
void note_channel_peer_joined(std::uint32_t number, std::uint32_t peer_id);
// A peer left.
void note_channel_peer_left(std::uint32_t number, std::uint32_t peer_id);
// The bot lost every peer of the channel (it left, was disconnected, or the
// number is new). The number's serial changes too.
void forget_channel_peers(std::uint32_t number);

// Counts one message of a followed peer at `now_ms` (monotonic_milliseconds)
// against his bucket: flood_burst_messages at once, then one every
// flood_refill_ms. True when the message is past it; his bucket is then full
// again, for the time his silence is lifted. False for a peer not followed.
bool channel_peer_floods(std::uint32_t number, std::uint32_t peer_id, std::uint64_t now_ms);

// Changes whenever the number's peers are forgotten, so what was remembered
// of an earlier channel under the same number (an invitation just sent)
// does not count for a new one.
std::uint32_t channel_serial(std::uint32_t number);

}  // namespace zorvik
