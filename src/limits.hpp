// Every bound a stranger meets, on one screen. The bot accepts every friend
// request, so anything a friend can make it hold, send, write or check is
// capped here, each number with the measurement behind it (the runs are in
// docs/performance.md, the arithmetic in docs/design.md). The code that
// enforces a bound names the constant; nothing else sets one.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zorvik {

// ---- Friends (events/friend_limit, events/friend_events) ----

// The most friends the bot holds. A friend online costs the library about
// 550 KiB (500 online were 278 MiB); with the reply budget, the conference
// cap and the channels' member places below, the worst case stays inside
// the units' MemoryMax=512M with a third to spare.
inline constexpr std::size_t max_friends = 500;

// Tables kept per friend number (added time, replies, invitations) have
// this many slots; the library gives out the lowest free number, so at the
// limit numbers stay below it. Friends numbered higher (only an older save
// holds so many) go uncounted where a table says so.
inline constexpr std::size_t tracked_friend_slots = 8192;

// At the limit a request may replace a friend only if he has not been
// online for this long (or never was, after his grace time below): a crowd
// of keys that connect once and leave can then push out nobody who uses the
// bot. A community member who talks to his bot at all does so within a
// month; a friend gone longer than that is what the limit may reclaim.
inline constexpr std::uint64_t friend_seen_lately_seconds = std::uint64_t{30} * 86400;

// A friend added but never seen online cannot be replaced for this long:
// time for his client to find the bot. Two instances find each other in
// about 10 s on a LAN; over the Internet the onion lookup of a new friend
// takes a minute or two.
inline constexpr std::uint64_t new_friend_grace_seconds = 600;

// Declined requests: a key's client sends its request again every few
// seconds, so each key is logged at most once per this many seconds
// (friend_request_log_slots keys remembered), and all keys together at
// most declined_lines_per_minute lines a minute, then one summary line.
inline constexpr std::uint64_t declined_log_interval_seconds = 600;
inline constexpr std::size_t friend_request_log_slots = 64;
inline constexpr std::uint32_t declined_lines_per_minute = 10;

// ---- Saving (storage/save_schedule) ----

// Saves asked for by friend requests and first connections are coalesced:
// at most one every this many seconds (the save is ~1.1 MB at 500 friends,
// fsynced), and one at shutdown. A crowd then costs 220 KB/s at worst.
inline constexpr std::uint64_t save_coalesce_seconds = 5;

// ---- Replies and invitations (commands/reply_budget) ----

// Reply lines and invitations stay in the library's send queue until the
// friend's client acknowledges them, about 1.4 KB each. A friend with
// reply_lines_per_friend or more unacknowledged gets no answer to a new
// command; while all strangers together have reply_lines_total, only
// masters are answered. Unacknowledged lines stay below the total plus one
// longest answer (1,003 lines): about 43 MiB.
inline constexpr std::uint32_t reply_lines_per_friend = 1024;
inline constexpr std::uint32_t reply_lines_total = 30000;
inline constexpr std::size_t reply_budget_slots = tracked_friend_slots;

// The same room for the same friend again within this time is not invited
// again: he is told it was sent.
inline constexpr std::uint64_t invite_repeat_seconds = 60;

// Log lines one friend's commands may write in a minute (invitations,
// refused or failed "group"); past it one line stands for the rest.
// Measured: one stranger sent 950 "invite" a second, each a log line, and
// the journal drops lines past 10,000 per 30 s (333 a second) by default,
// so a few such strangers would hide everything else. 500 friends at this
// rate write at most 250 lines a second. Masters are not limited.
inline constexpr std::uint32_t friend_log_lines_per_minute = 30;

// ---- Passwords (commands/password_tries) ----

// Per friend (by public key): five wrong tries, each count forgotten ten
// minutes after the last one; the sixth locks him out for ten minutes. A
// four-digit password costs one friend a week on average.
inline constexpr std::uint32_t wrong_passwords_allowed = 5;
inline constexpr std::uint64_t wrong_password_memory_seconds = 600;
inline constexpr std::uint64_t password_lockout_seconds = 600;
inline constexpr std::size_t password_tries_slots = 64;

// Per room (a conference or a channel), whatever the number of keys: at
// most this many wrong passwords are checked in a window of
// room_password_window_seconds, opened by the room's first wrong one; after
// that every try at that room, the right password too, waits for the next
// window. A crowd of any size then needs 17 hours on average for a
// four-digit password (10,000 candidates at 300 an hour), 70 days for six
// digits. The counts have a place for every room the bot can hold
// (max_conferences + max_channels).
inline constexpr std::uint32_t wrong_passwords_per_room = 50;
inline constexpr std::uint64_t room_password_window_seconds = 600;

// ---- Conferences (groups/registry, groups/conferences) ----

// libtoxcore numbers conferences with 16 bits inside and crashes at the
// 65,536th; each costs memory and idle CPU, and "info" answers a line for
// each. 1,000: about 2 MiB and an "info" of 1,004 lines.
inline constexpr std::uint32_t max_conferences = 1000;

// Rooms one friend's "group" may have created and the bot still holds, so
// one stranger cannot fill the cap for everyone. Masters are not limited.
inline constexpr std::int32_t max_groups_per_creator = 3;

// ---- Channels (groups/channels, commands/channel_commands) ----

// What channels cost is their members: every member is a connection of the
// bot's. Measured on Debian 13 with the allocator setting of main() (one
// public channel, members joining by chat ID, then 100 rounds of messages
// from every member): 100 members grew the bot by 0.4 MiB at rest and
// 1.4 MiB after the messages, 200 members by 1.4 and 3.7 MiB (without the
// setting: 9 and 27 MiB, 39 and 75 MiB). A member costs some 14 to 19 KiB,
// a friend online 550 KiB: members are cheap, so masters may set a
// channel's peer limit ("limit #n <count>"), up to the 200 measured and
// within channel_member_budget places for all channels together.
inline constexpr std::uint32_t max_channels = 10;
// Every channel is founded with the library's own default.
inline constexpr std::uint16_t channel_peer_limit = 100;
// The most one channel may be given: the largest channel measured (the
// measuring client's members form a full mesh and hold no more).
inline constexpr std::uint16_t longest_channel_peer_limit = 200;
// All channels' places together: ten channels of 100 cost 14 MiB, five of
// 200 some 19 MiB, against the 185 MiB the units' MemoryMax=512M leaves
// beside 500 friends online, the reply budget and the conference cap.
inline constexpr std::uint32_t channel_member_budget = 1000;

// ---- Channel moderation (groups/moderator_codes, groups/flood_guard) ----

// "mod #n" answers a master with a one-time code: 8 characters of 34
// (A to Z, 2 to 9), 1.8e12 codes, valid 10 minutes. A master holds at most
// codes_per_master at once (one per channel, a new one replaces it), all
// masters together moderator_code_slots.
inline constexpr std::uint64_t moderator_code_seconds = 600;
inline constexpr std::size_t codes_per_master = 3;
inline constexpr std::size_t moderator_code_slots = 16;
// Messages shaped like a code, said while a code of the channel waits, are
// checked at most wrong_codes_allowed times per peer key in
// moderator_code_seconds; code_try_slots keys are remembered (the oldest
// goes first). Guessing is bounded by the flood guard anyway: 200 peers at
// its rate say some 124,000 codes in 10 minutes, a chance of 7e-8.
inline constexpr std::uint32_t wrong_codes_allowed = 5;
inline constexpr std::size_t code_try_slots = 64;

// The flood guard: every peer who is neither moderator nor founder may send
// flood_burst_messages at once and then one a second for ever (a bucket
// refilled at flood_refill_ms per message). A fast typist sends a short
// line every second or two, a paste a handful of 1,372-byte messages at
// once; a peer past the bucket is set to observer for flood_silence_seconds.
// 30 messages in 3 s are caught at the 23rd, one every 1.5 s never.
inline constexpr std::uint32_t flood_burst_messages = 20;
inline constexpr std::uint64_t flood_refill_ms = 1000;
inline constexpr std::uint64_t flood_silence_seconds = 600;
// The library itself holds 30 observers per channel (measured: 100
// members flooding, the 31st refused with TOX_ERR_GROUP_SET_ROLE_FAIL_ACTION);
// past that the guard kicks.
// Peers followed per channel: more than the largest peer limit (200).
inline constexpr std::size_t channel_peer_slots = 256;
// Silences waiting to be lifted; when all are taken, the oldest is dropped
// and that peer stays an observer until a moderator lifts it.
inline constexpr std::size_t silence_slots = 256;
// The guard's log lines (silenced, lifted, failed) in a minute, then one
// line for the rest: a crowd of new keys is silenced one by one.
inline constexpr std::uint32_t guard_lines_per_minute = 20;

}  // namespace zorvik
