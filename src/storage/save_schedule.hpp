// Saves that need not be written at once: a friend request accepted, a
// friend's first connection. Each asks for a save, and the main loop writes
// one save for all that asked, at most one every save_coalesce_seconds
// (src/limits.hpp), so a crowd of requests costs a save every few seconds
// rather than one each. Shutdown saves whatever is pending.
#pragma once

#include <cstdint>

#include <tox/tox.h>

namespace zorvik {

// Asks for a save soon.
void request_save();

// True while a save has been asked for and not yet written.
bool save_pending();

// Writes the save when one is pending and save_coalesce_seconds have passed
// since the last save made here (`now` in seconds of monotonic_seconds).
// A failed save stays pending and is tried again after the same interval.
// Returns true when it saved (or tried to).
bool save_if_due(const Tox *tox, std::uint64_t now);

// Forgets what is pending and when the last save was (start-up state, and
// tests).
void reset_save_schedule();

}  // namespace zorvik
