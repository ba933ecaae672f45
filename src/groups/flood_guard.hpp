// The flood guard of the channels the bot founded: a peer who is neither
// moderator nor founder and sends far more than a person types is set to
// observer (he reads but cannot write) and, after flood_silence_seconds,
// set back to user by the bot, unless a moderator changed his role in the
// meantime. Every member's library enforces the role. When the library
// holds as many observers as it allows in the channel, the peer is kicked
// instead. The guard keeps a
// bucket per followed peer (groups/channels) and a fixed table of
// silences (groups/silences), so its memory is bounded whatever the
// number of peers, and its work per message is a scan of one channel's
// peers.
#pragma once

#include <cstdint>

#include <tox/tox.h>

namespace zorvik {

// A message from a peer, to everyone or to the bot: counted, and the peer
// silenced when it is past his bucket.
void guard_channel_message(Tox *tox, std::uint32_t number, std::uint32_t peer_id, std::uint64_t now_ms);

// A peer joined: a silence of his that fell due while he was away is
// lifted now; one still running follows his new peer ID.
void note_guarded_peer_joined(Tox *tox, std::uint32_t number, std::uint32_t peer_id, std::uint64_t now);

// Someone else changed a peer's role or kicked him: a silence the bot was
// to lift is his to lift now.
void note_channel_moderation(const Tox *tox, std::uint32_t number, std::uint32_t source_peer_id,
                             std::uint32_t target_peer_id);

// Lifts the silences due at `now` (monotonic seconds) whose peers are
// there; the main loop calls it once a second.
void lift_due_silences(Tox *tox, std::uint64_t now);

// Forgets the log count (start-up state, and tests).
void reset_flood_guard();

}  // namespace zorvik
