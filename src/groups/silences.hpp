// Peers the flood guard silenced, waiting for the bot to lift it: a fixed
// table of silence_slots (src/limits.hpp). A silence is kept by the peer's
// key in the channel, since a peer who leaves and comes back has a new
// peer ID; one that falls due while its peer is away waits for his return.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bot_state.hpp"

namespace zorvik {

struct Silence {
    bool used;
    bool waiting;  // due, its peer away
    std::uint32_t channel;
    std::uint32_t peer_id;
    std::uint64_t until;  // monotonic seconds
    std::uint8_t key[public_key_size];
};

// Remembers a silence to lift at `until`, replacing an earlier one of the
// same key and channel. When every slot is taken, the one that falls due
// first is dropped (its peer stays silenced until a moderator lifts it):
// true then.
bool add_silence(std::uint32_t channel, std::uint32_t peer_id, const std::uint8_t *key, std::uint64_t until);

// A silence due at `now` whose peer is not known to be away; null when
// there is none.
Silence *next_due_silence(std::uint64_t now);

// The silence of a peer, by his key or his peer ID now; null when none.
Silence *find_silence_by_key(std::uint32_t channel, const std::uint8_t *key);
Silence *find_silence_by_peer(std::uint32_t channel, std::uint32_t peer_id);

void drop_silence(Silence &silence);

// The channel was left: its silences go with it.
void forget_channel_silences(std::uint32_t channel);

// Forgets every silence (start-up state, and tests).
void reset_silences();

}  // namespace zorvik
