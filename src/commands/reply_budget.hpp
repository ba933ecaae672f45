// The reply budget: reply lines and invitations handed to the library that
// the friend has not acknowledged yet stay in the library's send queue, in
// memory, for as long as the friend does not read them. A friend who asks
// for long answers ("info" at the conference cap is 1,004 lines) or for
// invitations, and never reads them, would otherwise grow the bot without
// bound. So (numbers in src/limits.hpp):
//  - a friend with reply_lines_per_friend or more lines and invitations
//    unacknowledged gets no answer to a new command until he has read them;
//  - while all friends together have reply_lines_total or more, only
//    masters are answered (each still within his own budget), so strangers
//    who never read cannot silence them;
//  - each refused stretch writes one log line.
// The check comes before a command runs, so a command runs whole or not at
// all, and one "info" of a friend who has read his earlier answers is sent
// whole. What strangers leave unread stays below reply_lines_total plus
// one longest answer (about 43 MiB of the library's queue at 1.4 KB a
// line), whatever their number.
//
// A read receipt acknowledges one reply line. Invitations get none, but
// the library delivers a friend's packets in order, so once every line
// sent to him has been acknowledged, so has every invitation sent before
// the last of them; invitations sent after it wait for the next line.
//
// The counts live in a fixed table owned by this file, indexed by friend
// number; friends numbered reply_budget_slots or higher (only an older save
// holds so many) go uncounted. A friend's count starts again at zero when
// his connection drops (the library's queue for him is gone); a friend is
// deleted only while offline, so a number given to a new friend starts at
// zero too.
#pragma once

#include <cstddef>
#include <cstdint>

#include <tox/tox.h>

#include "limits.hpp"

namespace zorvik {


// True when a command from the friend may run and be answered now. When
// not, writes "Not answering <name>: ..." on standard error, once per
// refused stretch; a friend held back by invitations alone also gets one
// reply line then, whose receipt releases them.
bool reply_budget_allows(Tox *tox, std::uint32_t friend_number);

// A reply line was queued for the friend.
void note_reply_sent(std::uint32_t friend_number);

// An invitation was queued for the friend.
void note_invite_queued(std::uint32_t friend_number);

// The friend acknowledged one reply line (a read receipt).
void note_reply_read(std::uint32_t friend_number);

// Nothing queued for the friend will be acknowledged any more: his
// connection dropped.
void forget_replies(std::uint32_t friend_number);

// Forgets every count (start-up state, and tests).
void reset_reply_budget();

}  // namespace zorvik
