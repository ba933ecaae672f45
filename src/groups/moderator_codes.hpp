// One-time codes that make a master a channel's moderator. A peer's key in
// a channel is not his Tox ID, so the bot cannot tell which peer is which
// master; instead it gives the master a code by friend message, and the
// peer who says that code in the channel proves to be him. Codes and the
// wrong tries of every peer are held in fixed tables (src/limits.hpp).
#pragma once

#include <cstddef>
#include <cstdint>

#include "bot_state.hpp"

namespace zorvik {

inline constexpr std::size_t moderator_code_length = 8;
using ModeratorCode = char[moderator_code_length + 1];

enum class CodeIssue { issued, master_full, table_full, no_randomness };

// A new code for the master of `master_key` and channel `number`, valid
// moderator_code_seconds from `now` (monotonic seconds). It replaces the
// master's earlier code for the same channel. Refused when the master holds
// codes_per_master codes for other channels, when every slot holds a live
// code, or when the system gives no random bytes.
CodeIssue issue_moderator_code(const std::uint8_t *master_key, std::uint32_t number, std::uint64_t now,
                               ModeratorCode &code);

// Reads a message as a code: true, with the code in capitals, when the
// message without blanks around it is 8 characters of the code's alphabet
// (either case), alone or after "code ".
bool read_code_shape(const std::uint8_t *message, std::size_t length, ModeratorCode &code);

// True when a live code of channel `number` waits: only then is a message
// read as a code.
bool channel_has_codes(std::uint32_t number, std::uint64_t now);

enum class CodeCheck { not_checked, wrong, redeemed };

// Checks a code said in channel `number` by the peer of `peer_key`. A peer
// past wrong_codes_allowed wrong tries is not checked. The right code is
// used up and names its master (master_key).
CodeCheck check_moderator_code(std::uint32_t number, const std::uint8_t *peer_key, const ModeratorCode &code,
                               std::uint64_t now, std::uint8_t (&master_key)[public_key_size]);

// The channel was left: its codes go with it.
void forget_channel_codes(std::uint32_t number);

// Forgets every code and try (start-up state, and tests).
void reset_moderator_codes();

}  // namespace zorvik
