// Moderators of the bot's channels, named by the bot as founder: a master
// asks "mod #n" for a one-time code and says it in the channel, and the
// peer who said it becomes a moderator ("mods" lists them, "unmod" takes
// the role back). The handlers are in handlers.hpp; this is the side that
// a channel message reaches.
#pragma once

#include <cstdint>

#include <tox/tox.h>

#include "groups/moderator_codes.hpp"

namespace zorvik {

// A message shaped like a code, said by `peer_id` in channel `number` while
// a code of the channel waits: the right one makes him a moderator and
// answers its master by friend message; any other changes nothing and is
// not answered.
void redeem_code_said(Tox *tox, std::uint32_t number, std::uint32_t peer_id, const ModeratorCode &code,
                      std::uint64_t now);

}  // namespace zorvik
