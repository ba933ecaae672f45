// Log lines that a friend's commands cause, bounded per friend. A stranger
// who sends the same command a thousand times a second (an invitation, a
// refused "group") would otherwise write a thousand lines a second, and the
// journal drops lines past its rate limit (10,000 per 30 s by default),
// hiding everything else. So each friend's commands write at most
// friend_log_lines_per_minute lines a minute (src/limits.hpp); the first
// line past that is replaced by one saying the rest of the minute goes
// unlogged. Masters are not limited. The counts live in a fixed table owned
// by this file, indexed by friend number; friends numbered
// tracked_friend_slots or higher go unlogged past the limit too.
#pragma once

#include <cstdint>

#include <tox/tox.h>

namespace zorvik {

// True when a line about the friend's command may be written at `now`
// (seconds of monotonic_seconds). The master list is read only for a
// friend past his lines.
bool friend_log_allowed(const Tox *tox, std::uint32_t friend_number, std::uint64_t now);

// Forgets every count (start-up state, and tests).
void reset_friend_log();

}  // namespace zorvik
