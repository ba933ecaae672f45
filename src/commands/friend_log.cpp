/*
 * Bounds how many log lines each friend's commands may cause per minute, using a count kept in a
 * fixed table indexed by friend number. An entry's minute is `now / 60`: a request at 125 s falls
 * in minute 2 and one at 180 s in minute 3, where the count starts again from zero. The first line
 * past the limit is swapped for a single notice. The master list is read only once the count is
 * used up.
 */
#include "commands/friend_log.hpp"

#include <array>
#include <cstdio>

#include "commands/replies.hpp"
#include "limits.hpp"
#include "storage/master_list.hpp"

namespace zorvik {

namespace {

struct FriendLines {
    std::uint64_t minute;  // monotonic seconds / 60
    std::uint32_t lines;   // lines asked for in that minute
};

std::array<FriendLines, tracked_friend_slots> friends{};

}  // namespace

bool friend_log_allowed(const Tox *tox, std::uint32_t friend_number, std::uint64_t now)
{
    // Friends beyond the table have no count, so only masters among them are logged.
    if (friend_number >= friends.size()) {
        return is_master(tox, friend_number);
    }
    FriendLines &entry = friends[friend_number];
    if (entry.minute != now / 60) {
        entry.minute = now / 60;
        entry.lines = 0;
    }
    if (entry.lines < friend_log_lines_per_minute) {
        ++entry.lines;
        return true;
    }
    if (is_master(tox, friend_number)) {
        return true;
    }
    // Moving the count to one past the limit means the notice is printed once per minute; every
    // later line that minute finds a higher count and is dropped.
    if (entry.lines == friend_log_lines_per_minute) {
        ++entry.lines;
        DisplayName name;
        friend_display_name(tox, friend_number, name);
        std::fprintf(stderr, "Log lines caused by %s: more than %u this minute, the rest not logged\n", name,
                     static_cast<unsigned>(friend_log_lines_per_minute));
    }
    return false;
}

void reset_friend_log()
{
    friends.fill(FriendLines{});
}

}  // namespace zorvik
