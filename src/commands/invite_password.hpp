// The password check of "invite", shared by conferences and channels: a
// try counts against the friend's and the room's wrong-password allowances
// (password_tries.hpp), and a try refused by either gets its reply here.
#pragma once

#include <cstdint>

#include <tox/tox.h>

#include "commands/password_tries.hpp"
#include "commands/replies.hpp"

namespace zorvik {

enum class InvitePassword : std::uint8_t {
    accepted,    // no password needed, or the right one
    wrong,       // missing or wrong: the caller logs and answers
    locked_out,  // refused unchecked; the friend has been answered
};

// `room` is the room asked for; `expected` its password, or null when it has
// none; `given` the friend's try, or null when he typed none (not counted as
// a guess).
InvitePassword check_invite_password(Tox *tox, std::uint32_t friend_number, const DisplayName &name,
                                     Room room, const char *expected, const char *given);

}  // namespace zorvik
