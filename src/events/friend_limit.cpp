#include "events/friend_limit.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "base/clock.hpp"
#include "base/memory.hpp"
#include "base/tox_id.hpp"
#include "base/tox_lists.hpp"
#include "storage/master_list.hpp"

namespace zorvik {

namespace {

// What the bot knows of a friend added in this run, by friend number. A
// number is reused only by a new add, which overwrites its entry.
struct AddedFriend {
    std::uint64_t added_at;  // monotonic seconds
    bool tracked;            // added in this run
    bool awaiting_first_connection;
};
std::array<AddedFriend, tracked_friend_slots> added{};

// Keys whose declined request was logged lately.
struct DeclinedKey {
    std::uint8_t public_key[TOX_PUBLIC_KEY_SIZE];
    std::uint64_t logged_at;  // monotonic seconds
    bool in_use;
};
std::array<DeclinedKey, friend_request_log_slots> declined{};

// Declined lines of the current minute, for every key together.
std::uint64_t declined_minute = 0;
std::uint32_t declined_lines = 0;
std::uint32_t declined_unlogged = 0;

struct Candidate {
    std::uint64_t last_online;
    std::uint32_t friend_number;
};

bool offline_longer(const Candidate &a, const Candidate &b)
{
    return a.last_online != b.last_online ? a.last_online < b.last_online : a.friend_number < b.friend_number;
}

// True when a friend last online at `last_online` may give way to a
// stranger's request: gone for a month, or never seen and past his grace.
bool may_give_way(std::uint32_t friend_number, std::uint64_t last_online, FriendClock now)
{
    if (last_online != 0) {
        return last_online <= now.wall && now.wall - last_online > friend_seen_lately_seconds;
    }
    if (friend_number >= added.size() || !added[friend_number].tracked) {
        return true;
    }
    return now.monotonic - added[friend_number].added_at >= new_friend_grace_seconds;
}

// The friend make_room_for_friend may replace, or UINT32_MAX for none. A
// master's request (`for_master`) may take any friend offline now.
std::uint32_t friend_to_replace(const Tox *tox, bool for_master, FriendClock now)
{
    const NumberList friends = fetch_friend_list(tox);
    auto *candidates = static_cast<Candidate *>(alloc_or_exit(friends.count * sizeof(Candidate)));
    std::size_t count = 0;
    for (std::size_t i = 0; i < friends.count; ++i) {
        const std::uint32_t number = friends.numbers[i];
        if (tox_friend_get_connection_status(tox, number, nullptr) != TOX_CONNECTION_NONE) {
            continue;
        }
        Tox_Err_Friend_Get_Last_Online error = TOX_ERR_FRIEND_GET_LAST_ONLINE_OK;
        const std::uint64_t last_online = tox_friend_get_last_online(tox, number, &error);
        if (error != TOX_ERR_FRIEND_GET_LAST_ONLINE_OK || (!for_master && !may_give_way(number, last_online, now))) {
            continue;
        }
        candidates[count++] = Candidate{last_online, number};
    }
    // Oldest first; the master list is read only until a friend who is no
    // master turns up, so it is usually read once.
    std::sort(candidates, candidates + count, offline_longer);
    std::uint32_t chosen = UINT32_MAX;
    for (std::size_t i = 0; i < count && chosen == UINT32_MAX; ++i) {
        if (!is_master(tox, candidates[i].friend_number)) {
            chosen = candidates[i].friend_number;
        }
    }
    std::free(candidates);
    return chosen;
}

// True when a declined request from `public_key` is to be logged now: not
// logged for this key lately, and the minute's lines not used up.
bool log_declined(const std::uint8_t *public_key, std::uint64_t now)
{
    DeclinedKey *slot = &declined[0];
    for (DeclinedKey &entry : declined) {
        if (entry.in_use && std::memcmp(entry.public_key, public_key, TOX_PUBLIC_KEY_SIZE) == 0) {
            if (now - entry.logged_at < declined_log_interval_seconds) {
                return false;
            }
            slot = &entry;
            break;
        }
        if (!entry.in_use || (slot->in_use && entry.logged_at < slot->logged_at)) {
            slot = &entry;
        }
    }
    if (now / 60 != declined_minute) {
        if (declined_unlogged != 0) {
            std::fprintf(stderr, "%u more friend requests declined in the last minute, not logged one by one\n",
                         static_cast<unsigned>(declined_unlogged));
        }
        declined_minute = now / 60;
        declined_lines = 0;
        declined_unlogged = 0;
    }
    if (declined_lines >= declined_lines_per_minute) {
        ++declined_unlogged;
        return false;
    }
    ++declined_lines;
    std::memcpy(slot->public_key, public_key, TOX_PUBLIC_KEY_SIZE);
    slot->logged_at = now;
    slot->in_use = true;
    return true;
}

}  // namespace

FriendClock friend_clock_now()
{
    return FriendClock{static_cast<std::uint64_t>(std::time(nullptr)), monotonic_seconds()};
}

bool make_room_for_friend(Tox *tox, const std::uint8_t *public_key, std::size_t limit, FriendClock now)
{
    if (tox_self_get_friend_list_size(tox) < limit ||
        tox_friend_by_public_key(tox, public_key, nullptr) != UINT32_MAX) {
        return true;
    }
    const bool for_master = is_master_key(public_key);
    const std::uint32_t replaced = friend_to_replace(tox, for_master, now);
    if (replaced == UINT32_MAX) {
        if (for_master) {
            return true;
        }
        if (log_declined(public_key, now.monotonic)) {
            char requester[2 * TOX_PUBLIC_KEY_SIZE + 1];
            format_public_key(public_key, requester);
            std::fprintf(stderr,
                         "Friend request from %s declined: limit of %u friends reached, none to replace "
                         "(online, masters, seen within %u days, or new)\n",
                         requester, static_cast<unsigned>(limit),
                         static_cast<unsigned>(friend_seen_lately_seconds / 86400));
        }
        return false;
    }
    std::uint8_t replaced_key[TOX_PUBLIC_KEY_SIZE];
    tox_friend_get_public_key(tox, replaced, replaced_key, nullptr);
    tox_friend_delete(tox, replaced, nullptr);
    char removed[2 * TOX_PUBLIC_KEY_SIZE + 1];
    format_public_key(replaced_key, removed);
    std::printf("Friend %s removed (offline the longest): limit of %u friends reached\n", removed,
                static_cast<unsigned>(limit));
    return true;
}

void note_friend_added(std::uint32_t friend_number, std::uint64_t monotonic_now)
{
    if (friend_number < added.size()) {
        added[friend_number] = AddedFriend{monotonic_now, true, true};
    }
}

bool note_friend_connected(std::uint32_t friend_number)
{
    if (friend_number >= added.size()) {
        return true;
    }
    const bool first = added[friend_number].awaiting_first_connection;
    added[friend_number].awaiting_first_connection = false;
    return first;
}

void reset_friend_limit()
{
    added.fill(AddedFriend{});
    declined.fill(DeclinedKey{});
    declined_minute = 0;
    declined_lines = 0;
    declined_unlogged = 0;
}

}  // namespace zorvik
