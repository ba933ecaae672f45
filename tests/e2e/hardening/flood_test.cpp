// Floods through real peers: 70,000 "group" requests from one peer (the
// last test), and a mixed flood: one peer sends 5,000 messages back to back,
// a mix of valid commands, random bytes, texts of the largest size a message
// can have, unmatched quotes and action messages, while a second peer keeps
// asking "id". The bot must answer every "id" of both peers with its ID, in
// order and in time, keep its resident memory flat (the first 500 messages
// set the level, the other 4,500 may not raise it by more than 1 MiB), and
// write nothing on standard error but its usual connection and bootstrap
// lines.
//
// Every "id" of the flooding peer is answered by the bot's ID and by nothing
// else, and the bot answers each friend in order: once the flooding peer has
// counted as many IDs as it sent "id" messages, the bot has answered
// everything before the last of them. That is the point at which memory is
// measured.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bot_process.hpp"
#include "commands/reply_budget.hpp"
#include "limits.hpp"
#include "groups/conferences.hpp"
#include "hardening_support.hpp"
#include "test_peer.hpp"

namespace zorvik::hardening {
namespace {

using namespace zorvik::e2e;
using namespace std::chrono_literals;

constexpr int flood_size = 5000;
constexpr int baseline_after = 500;
constexpr int pump_every = 50;        // messages queued between two iterations of the peers
constexpr int watcher_every = 500;    // the second peer asks "id" this often
constexpr long allowed_growth_kib = 1024;
constexpr std::size_t largest_message = TOX_MAX_MESSAGE_LENGTH;  // 1372
constexpr auto connect_timeout = 90s;
constexpr auto answer_timeout = 120s;

// Under AddressSanitizer freed memory waits in a quarantine, so resident
// memory grows with any traffic; there the figures are only printed, and
// leaks are LeakSanitizer's to find when the bot stops. The sanitized bot is
// also too slow for 70,000 conferences within the test's time; it gets
// enough of them to pass the cap three times, and the normal build shows the
// count the library would not survive.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool resident_memory_is_meaningful = false;
constexpr std::size_t group_requests = 3000;
#else
constexpr bool resident_memory_is_meaningful = true;
constexpr std::size_t group_requests = 70000;
#endif

// The beginnings of the lines the bot writes on standard error without any
// message from a friend.
const std::vector<std::string> usual_stderr_starts = {"Failed to bootstrap DHT via: ", "Connection to Tox network "};

bool is_usual_stderr_line(const std::string &line)
{
    return std::any_of(usual_stderr_starts.begin(), usual_stderr_starts.end(),
                       [&](const std::string &start) { return line.rfind(start, 0) == 0; });
}

long elapsed_ms(Clock::time_point since)
{
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

// One flood message: its bytes, its type, and whether it is a plain "id".
struct FloodMessage {
    std::string bytes;
    Tox_Message_Type type = TOX_MESSAGE_TYPE_NORMAL;
    bool asks_id = false;
};

// The 5,000 messages, drawn from `random`.
std::vector<FloodMessage> make_flood(std::mt19937_64 &random)
{
    // Commands of every kind that change nothing: public ones, and master
    // ones refused to a plain friend. ("group" with a type would create a
    // conference, which is state the bot rightly keeps.)
    static const std::vector<std::string> commands = {
        "help", "info", "invite", "invite 7", "invite 0 secret", "group", "leave 3", "name flooded",
        "status busy", "statusmessage \"flooded\"", "master", "purge 1", "default 0", "title 0 \"t\"",
        "frobnicate",
    };
    static const std::vector<std::string> long_argument_commands = {"help", "invite", "info", "name", "frobnicate"};
    static const std::vector<std::string> unmatched_quotes = {
        "\"", "\"\"\"", "invite \"abc", "invite 0 \"unclosed", "help a \"b", "name \"never closed",
        "title 0 \"open", "statusmessage \"", "group text \"pass", "\"help",
    };
    std::uniform_int_distribution<int> kind(0, 99);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> letter('a', 'z');
    std::uniform_int_distribution<std::size_t> length(1, largest_message);
    const auto pick = [&](const std::vector<std::string> &from) {
        return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random)];
    };

    std::vector<FloodMessage> flood;
    flood.reserve(flood_size);
    while (flood.size() < static_cast<std::size_t>(flood_size)) {
        FloodMessage message;
        const int k = kind(random);
        if (k < 10) {
            message.bytes = "id";
            message.asks_id = true;
        } else if (k < 30) {
            message.bytes = pick(commands);
        } else if (k < 50) {
            // Any bytes at all, NUL and newlines included; never empty.
            message.bytes.resize(length(random));
            for (char &c : message.bytes) {
                c = static_cast<char>(byte(random));
            }
        } else if (k < 65) {
            // The largest message, as text and as a command with a huge
            // argument.
            message.bytes = k < 58 ? std::string() : pick(long_argument_commands) + " ";
            while (message.bytes.size() < largest_message) {
                message.bytes.push_back(static_cast<char>(letter(random)));
            }
        } else if (k < 80) {
            message.bytes = pick(unmatched_quotes);
        } else {
            // Actions get no answer, whatever they say.
            message.type = TOX_MESSAGE_TYPE_ACTION;
            message.bytes = k < 90 ? pick(commands) : "id";
        }
        flood.push_back(std::move(message));
    }
    return flood;
}

class MessageFlood : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(flooder_->ok() && watcher_->ok()) << "the peers' Tox instances could not be created";
        for (TestPeer *peer : {flooder_.get(), watcher_.get()}) {
            peer->set_idle_hook([this] { bot_.drain(); });
        }
        bot_.set_idle_hook([this] { pump(); });
        // An empty master list: both peers are plain friends, and the bot
        // never has to create the file (which it would warn about).
        ASSERT_TRUE(write_file(folder_.file("masterkeys"), ""));
        ASSERT_TRUE(bot_.start());
        bot_id_ = bot_.tox_id(15s);
        ASSERT_EQ(bot_id_.size(), 76u) << bot_.describe_output();
        ASSERT_TRUE(flooder_->add_bot(bot_id_));
        ASSERT_TRUE(watcher_->add_bot(bot_id_));
        const auto began = Clock::now();
        ASSERT_TRUE(pump_until([this] { return flooder_->connected() && watcher_->connected(); }, connect_timeout))
            << "both peers should connect to the bot within 90 s\n" << bot_.describe_output();
        std::fprintf(stderr, "hardening: both peers connected after %ld ms\n", elapsed_ms(began));
    }

    // The peers go before the bot when the test ends: the bot's waits (a
    // kill of a bot a failed test left running) must not pump them.
    void TearDown() override { bot_.set_idle_hook(nullptr); }

    // One iteration of each peer, and whatever the bot has written.
    void pump()
    {
        flooder_->iterate_once();
        watcher_->iterate_once();
    }

    // Pumps until `done` holds (true) or the timeout passes (false).
    bool pump_until(const std::function<bool()> &done, std::chrono::milliseconds timeout)
    {
        const auto deadline = Clock::now() + timeout;
        while (!done()) {
            if (Clock::now() >= deadline) {
                return false;
            }
            pump();
        }
        return true;
    }

    // Takes the flooding peer's replies, counting the IDs among them.
    void take_flooder_replies()
    {
        for (const std::string &reply : flooder_->take_replies()) {
            ++flooder_replies_;
            if (reply == bot_id_) {
                ++flooder_ids_;
            }
        }
    }

    // Takes the watching peer's replies: every one must be the ID.
    void take_watcher_replies()
    {
        for (const std::string &reply : watcher_->take_replies()) {
            EXPECT_EQ(reply, bot_id_) << "the second peer should get nothing but the bot's ID";
            watcher_answered_at_.push_back(Clock::now());
        }
    }

    // Pumps until the flooding peer has counted `ids` IDs; false at the
    // timeout.
    bool wait_for_flooder_ids(std::size_t ids)
    {
        const auto deadline = Clock::now() + answer_timeout;
        for (;;) {
            take_flooder_replies();
            take_watcher_replies();
            if (flooder_ids_ >= ids) {
                return true;
            }
            if (Clock::now() >= deadline || !bot_.running()) {
                return false;
            }
            pump();
        }
    }

    TempDir folder_;
    BotProcess bot_{folder_.path()};
    std::unique_ptr<TestPeer> flooder_ = std::make_unique<TestPeer>("Flooding Peer");
    std::unique_ptr<TestPeer> watcher_ = std::make_unique<TestPeer>("Watching Peer");
    std::string bot_id_;
    std::size_t flooder_replies_ = 0;
    std::size_t flooder_ids_ = 0;
    std::vector<Clock::time_point> watcher_answered_at_;
};

TEST_F(MessageFlood, FiveThousandMixedMessagesLeaveTheBotAnsweringWithFlatMemory)
{
    std::mt19937_64 random(replayable_seed("ZORVIK_FLOOD_SEED"));
    const std::vector<FloodMessage> flood = make_flood(random);
    std::size_t ids_asked = 0;
    std::optional<long> baseline_kib;
    std::vector<Clock::time_point> watcher_asked_at;
    const auto began = Clock::now();

    for (int i = 0; i < flood_size; ++i) {
        const FloodMessage &message = flood[static_cast<std::size_t>(i)];
        ASSERT_TRUE(flooder_->send(message.bytes, message.type))
            << "the flooding peer could not send message " << i << " (" << message.bytes.size() << " bytes)";
        ids_asked += message.asks_id ? 1 : 0;
        if ((i + 1) % pump_every == 0) {
            take_flooder_replies();
            take_watcher_replies();
            pump();
        }
        if (i + 1 == baseline_after) {
            // The level after the first 500, once all of them are answered.
            ASSERT_TRUE(flooder_->send("id"));
            ++ids_asked;
            ASSERT_TRUE(wait_for_flooder_ids(ids_asked))
                << "every \"id\" of the first " << baseline_after << " messages should be answered; got "
                << flooder_ids_ << " of " << ids_asked << "\n" << bot_.describe_output();
            baseline_kib = resident_kib(bot_.pid());
            ASSERT_TRUE(baseline_kib.has_value());
        }
        if (i + 1 > baseline_after && (i + 1) % watcher_every == 0) {
            ASSERT_TRUE(watcher_->send("id"));
            watcher_asked_at.push_back(Clock::now());
        }
    }
    const long sent_ms = elapsed_ms(began);

    // The last message of the flood: one more "id".
    ASSERT_TRUE(flooder_->send("id"));
    ++ids_asked;
    ASSERT_TRUE(wait_for_flooder_ids(ids_asked))
        << "every \"id\" of the flood should be answered with the bot's ID; got " << flooder_ids_ << " of "
        << ids_asked << "\n" << bot_.describe_output();
    const auto flood_answered_at = Clock::now();
    const std::optional<long> after_kib = resident_kib(bot_.pid());
    ASSERT_TRUE(after_kib.has_value());
    EXPECT_EQ(flooder_ids_, ids_asked) << "no message but \"id\" should be answered with the ID";

    // The second peer was served while the flood ran: every "id" it sent
    // was answered before the flood's last one.
    ASSERT_TRUE(pump_until(
        [&] {
            take_watcher_replies();
            return watcher_answered_at_.size() >= watcher_asked_at.size();
        },
        30s))
        << "the second peer should get an answer to each of its " << watcher_asked_at.size() << " \"id\" messages";
    long slowest_watcher_ms = 0;
    for (std::size_t i = 0; i < watcher_asked_at.size(); ++i) {
        EXPECT_LE(watcher_answered_at_[i], flood_answered_at)
            << "the second peer's \"id\" " << i + 1 << " should be answered while the flood is still being answered";
        slowest_watcher_ms = std::max(
            slowest_watcher_ms, static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                      watcher_answered_at_[i] - watcher_asked_at[i])
                                                      .count()));
    }

    if (resident_memory_is_meaningful) {
        EXPECT_LE(*after_kib - *baseline_kib, allowed_growth_kib)
            << "resident memory after " << flood_size << " messages (" << *after_kib
            << " KiB) should stay within 1 MiB"
            << " of its level after " << baseline_after << " (" << *baseline_kib << " KiB)";
    }
    EXPECT_TRUE(bot_.running()) << bot_.describe_output();
    for (const std::string &line : bot_.stderr_lines()) {
        EXPECT_TRUE(is_usual_stderr_line(line)) << "unexpected line on standard error: " << line;
    }
    std::fprintf(stderr,
                 "hardening: %d messages (%zu \"id\") sent in %ld ms, all answered after %ld ms, %zu replies; "
                 "VmRSS %ld KiB after %d, %ld KiB after %d (%+ld KiB); second peer: %zu answers, slowest %ld ms\n",
                 flood_size, ids_asked, sent_ms, elapsed_ms(began), flooder_replies_, *baseline_kib, baseline_after,
                 *after_kib, flood_size, *after_kib - *baseline_kib, watcher_answered_at_.size(), slowest_watcher_ms);

    EXPECT_EQ(bot_.stop(), 0) << "the bot should stop cleanly after the flood\n" << bot_.describe_output();
}

// One master asks for 70,000 conferences, about 100 requests in flight at a
// time (a plain friend may hold only a few). The library crashes at its
// 65,536th conference, and every one costs memory and idle CPU; the bot
// holds at most max_conferences of them, recycling the empty ones when it
// reaches the cap, and keeps answering everybody.
TEST_F(MessageFlood, SeventyThousandGroupRequestsStayUnderTheCapAndLeaveTheBotResponsive)
{
    constexpr std::size_t requests = group_requests;
    // Well under the replies a friend may leave unread (the bot counts a
    // reply as unread until its receipt is back), so no request goes
    // unanswered for that.
    constexpr std::size_t in_flight = 100;
    constexpr long allowed_group_growth_kib = 64 * 1024;
    constexpr long idle_cpu_limit_percent = 5;
    constexpr auto idle_window = 10s;
    const std::optional<long> baseline_kib = resident_kib(bot_.pid());
    ASSERT_TRUE(baseline_kib.has_value());
    ASSERT_TRUE(write_file(folder_.file("masterkeys"), flooder_->tox_id() + "\n"));

    static_assert(2 * in_flight < reply_lines_per_friend);
    std::size_t sent = 0;
    std::size_t answered = 0;
    long highest_number = -1;
    std::vector<std::string> unexpected;
    const auto began = Clock::now();
    const auto deadline = began + 5min;  // well inside the test binary's time limit
    while (answered < requests) {
        while (sent < requests && sent - answered < in_flight) {
            ASSERT_TRUE(flooder_->send("group text"))
                << "request " << sent << " could not be sent (" << answered << " answered); the bot is "
                << (bot_.running() ? "running" : "gone");
            ++sent;
        }
        pump();
        for (const std::string &reply : flooder_->take_replies()) {
            ++answered;
            long number = -1;
            char rest = '\0';
            if (std::sscanf(reply.c_str(), "Group chat %ld create%c", &number, &rest) == 2 && rest == 'd') {
                highest_number = std::max(highest_number, number);
            } else if (unexpected.size() < 5) {
                unexpected.push_back(reply);
            }
        }
        ASSERT_TRUE(bot_.running()) << "the bot ended after " << answered << " answers\n"
                                    << bot_.describe_output();
        ASSERT_LT(Clock::now(), deadline) << answered << " of " << requests << " requests answered";
    }
    const long flood_ms = elapsed_ms(began);
    EXPECT_TRUE(unexpected.empty()) << "every request should create a conference (empty ones are recycled); "
                                    << "got for instance \"" << unexpected.front() << "\"";
    EXPECT_LT(highest_number, static_cast<long>(max_conferences))
        << "a conference number at or beyond the cap means more conferences than the cap";
    const std::optional<long> after_kib = resident_kib(bot_.pid());
    ASSERT_TRUE(after_kib.has_value());
    if (resident_memory_is_meaningful) {
        EXPECT_LT(*after_kib - *baseline_kib, allowed_group_growth_kib)
            << "resident memory grew from " << *baseline_kib << " KiB to " << *after_kib << " KiB";
    }

    // Idle, with the conferences it holds now: the peers only keep their
    // connections up.
    const std::optional<long> cpu_before = cpu_ms(bot_.pid());
    const auto idle_began = Clock::now();
    pump_until([&] { return Clock::now() - idle_began >= idle_window; }, idle_window + 5s);
    const std::optional<long> cpu_after = cpu_ms(bot_.pid());
    ASSERT_TRUE(cpu_before.has_value() && cpu_after.has_value());
    const long idle_percent = (*cpu_after - *cpu_before) * 100 / elapsed_ms(idle_began);
    EXPECT_LT(idle_percent, idle_cpu_limit_percent) << "idle CPU after the flood, in percent of one core";

    flooder_->clear();
    ASSERT_TRUE(flooder_->send("id"));
    ASSERT_TRUE(pump_until([&] { return !flooder_->take_replies().empty(); }, 10s)) << "\"id\" should answer";

    // A second friend's "info": three lines, then one per conference.
    const auto asked = Clock::now();
    ASSERT_TRUE(watcher_->send("info"));
    std::vector<std::string> info;
    long first_line_ms = -1;
    pump_until(
        [&] {
            for (std::string &line : watcher_->take_replies()) {
                info.push_back(std::move(line));
            }
            if (first_line_ms < 0 && !info.empty()) {
                first_line_ms = elapsed_ms(asked);
            }
            return info.size() >= 4 && (info.size() - 3 == static_cast<std::size_t>(highest_number) + 1 ||
                                        info.back() == "No active groupchats");
        },
        60s);
    const long info_ms = elapsed_ms(asked);
    ASSERT_GE(info.size(), 4u) << "the second friend's \"info\" should answer";
    EXPECT_LE(info.size() - 3, max_conferences) << "\"info\" should list at most the cap";
    EXPECT_LT(first_line_ms, 5000) << "the second friend should get its first \"info\" line within seconds";

    std::fprintf(stderr,
                 "hardening: %zu \"group text\" answered in %ld ms, highest number %ld; VmRSS %ld -> %ld KiB; "
                 "idle CPU %ld %%; second friend's \"info\": %zu lines, first after %ld ms, all after %ld ms\n",
                 requests, flood_ms, highest_number, *baseline_kib, *after_kib, idle_percent, info.size(),
                 first_line_ms, info_ms);
    EXPECT_EQ(bot_.stop(), 0) << "the bot should stop cleanly after the flood";
}

// One stranger floods "invite": first 300 times the room he was just
// invited to, then 3,000 times round his three rooms. The same room is
// invited once a minute (the rest are told so); invitations count in his
// reply budget, so what he has not received cannot pile up; and his lines
// in the log are 30 a minute, then one saying the rest go unlogged. Memory
// stays flat and a bystander is answered all along.
TEST_F(MessageFlood, InviteFloodsStayWithinTheBudgetAndTheLog)
{
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(flooder_->send("group text"));
    }
    std::size_t created = 0;
    ASSERT_TRUE(pump_until(
        [&] {
            for (const std::string &reply : flooder_->take_replies()) {
                created += reply.rfind("Group chat ", 0) == 0 ? 1u : 0u;
            }
            return created == 3;
        },
        30s))
        << bot_.describe_output();
    const std::optional<long> before_kib = resident_kib(bot_.pid());
    ASSERT_TRUE(before_kib.has_value());
    const std::size_t out_from = bot_.stdout_mark();
    const std::size_t err_from = bot_.stderr_mark();

    constexpr int same_room = 300;
    constexpr int round_robin = 3000;
    std::size_t told_sent = 0;
    std::size_t invites = 0;
    const auto take = [&] {
        for (const std::string &reply : flooder_->take_replies()) {
            told_sent += reply.rfind("Invitation to group 0 already sent. ", 0) == 0 ? 1u : 0u;
        }
        invites += flooder_->take_invites().size();
        take_watcher_replies();
    };
    const auto began = Clock::now();
    for (int i = 0; i < same_room + round_robin; ++i) {
        const int room = i < same_room ? 0 : (i - same_room + 1) % 3;
        ASSERT_TRUE(flooder_->send("invite " + std::to_string(room)));
        if ((i + 1) % pump_every == 0) {
            take();
            pump();
        }
        if ((i + 1) % watcher_every == 0) {
            ASSERT_TRUE(watcher_->send("id"));
        }
    }
    const long sent_ms = elapsed_ms(began);
    ASSERT_TRUE(watcher_->send("id"));
    const std::size_t watcher_asked = (same_room + round_robin) / watcher_every + 1;
    EXPECT_TRUE(pump_until(
        [&] {
            take();
            return watcher_answered_at_.size() >= watcher_asked;
        },
        60s))
        << "the bystander should be answered through the flood: " << watcher_answered_at_.size() << " of "
        << watcher_asked << "\n" << bot_.describe_output();
    pump_until([] { return false; }, 3s);
    take();
    const std::optional<long> after_kib = resident_kib(bot_.pid());
    ASSERT_TRUE(after_kib.has_value());

    EXPECT_EQ(told_sent, static_cast<std::size_t>(same_room - 1)) << "room 0 is invited once in a minute";
    EXPECT_GE(invites, 1u);
    EXPECT_LE(invites, static_cast<std::size_t>(1 + round_robin));
    const std::vector<std::string> out = bot_.stdout_lines();
    const auto invited_lines =
        std::count_if(out.begin() + static_cast<std::ptrdiff_t>(out_from), out.end(),
                      [](const std::string &line) { return line.rfind("Invited Flooding Peer to group ", 0) == 0; });
    const long minutes = elapsed_ms(began) / 60000 + 1;
    EXPECT_GE(invited_lines, 1);
    EXPECT_LE(invited_lines, static_cast<long>(friend_log_lines_per_minute) * (minutes + 1));
    const std::vector<std::string> err = bot_.stderr_lines();
    EXPECT_LE(err.size() - err_from, static_cast<std::size_t>(4 * (minutes + 1)))
        << "the flood should write a few lines, not thousands\n" << bot_.describe_output();
    if (resident_memory_is_meaningful) {
        EXPECT_LT(*after_kib - *before_kib, 2 * allowed_growth_kib)
            << "resident memory grew from " << *before_kib << " KiB to " << *after_kib << " KiB";
    }
    std::fprintf(stderr,
                 "hardening: %d \"invite\" sent in %ld ms: %zu invitations received, %zu told already sent, "
                 "%ld \"Invited\" lines, %zu lines on standard error; VmRSS %ld -> %ld KiB (%+ld KiB)\n",
                 same_room + round_robin, sent_ms, invites, told_sent, static_cast<long>(invited_lines),
                 err.size() - err_from, *before_kib, *after_kib, *after_kib - *before_kib);
    EXPECT_EQ(bot_.stop(), 0) << bot_.describe_output();
}

// Three strangers ask for "info" at the conference cap (1,003 lines each)
// over and over for 20 s, reading their messages slowly (ten "info" every
// two seconds, when they also read). What they leave unread stays within
// the reply budget, so the bot's memory grows by little (without the
// budget: about 130 MB); a bystander's "id" is answered all along, and a
// normal "info" before the flood arrives whole. ZORVIK_INFO_FLOOD_STRANGERS
// sets another number of strangers, for measurements (docs/performance.md):
// from 15 on they can hold the whole total budget, and the bystander, a
// master, is still answered.
TEST_F(MessageFlood, InfoFloodsAtTheCapStayWithinTheReplyBudget)
{
    const char *count_given = std::getenv("ZORVIK_INFO_FLOOD_STRANGERS");
    const int stranger_count = count_given != nullptr ? std::max(1, std::atoi(count_given)) : 3;
    constexpr auto flood_time = 20s;
    constexpr auto stranger_pause = 2s;  // how slowly the strangers read
    constexpr int infos_per_read = 10;
    // Each stranger may leave at most 1,024 + 1,003 lines unread, about
    // 2.8 MB of the library's queue.
    const long allowed_info_growth_kib = (1 + 4 * stranger_count) * 1024L;
    std::vector<std::unique_ptr<TestPeer>> more_strangers;
    for (int i = 1; i < stranger_count; ++i) {
        more_strangers.push_back(std::make_unique<TestPeer>("Stranger " + std::to_string(i + 1)));
        ASSERT_TRUE(more_strangers.back()->ok() && more_strangers.back()->add_bot(bot_id_));
    }
    std::vector<TestPeer *> strangers = {flooder_.get()};
    for (const auto &stranger : more_strangers) {
        strangers.push_back(stranger.get());
    }

    // The watching peer, a master, fills the cap while the strangers connect.
    ASSERT_TRUE(write_file(folder_.file("masterkeys"), watcher_->tox_id() + "\n"));
    std::size_t created = 0;
    std::size_t asked = 0;
    const bool filled = pump_until(
        [&] {
            for (const auto &stranger : more_strangers) {
                stranger->iterate_once();
            }
            for (const std::string &reply : watcher_->take_replies()) {
                created += reply.rfind("Group chat ", 0) == 0 ? 1u : 0u;
            }
            while (asked < max_conferences && asked - created < 100) {
                watcher_->send("group text");
                ++asked;
            }
            return created == max_conferences &&
                   std::all_of(strangers.begin(), strangers.end(), [](TestPeer *peer) { return peer->connected(); });
        },
        connect_timeout);
    ASSERT_TRUE(filled) << created << " conferences created; the strangers should connect within 90 s";
    // The bystander stays a master: however many strangers hold the total
    // budget, he is answered.

    constexpr std::size_t info_lines = 3 + max_conferences;
    watcher_->clear();
    ASSERT_TRUE(watcher_->send("info"));
    std::vector<std::string> info;
    pump_until(
        [&] {
            for (std::string &line : watcher_->take_replies()) {
                info.push_back(std::move(line));
            }
            return info.size() >= info_lines;
        },
        60s);
    ASSERT_EQ(info.size(), info_lines) << "a normal \"info\" at the cap should arrive whole";
    // The bot counts the lines as read when the receipts are back, a round
    // trip after they arrived; until then the bystander's next command
    // would not be answered.
    pump_until([] { return false; }, 1s);

    const std::optional<long> before_kib = resident_kib(bot_.pid());
    ASSERT_TRUE(before_kib.has_value());
    const std::size_t refusals_from = bot_.stderr_mark();
    std::size_t ids_asked = 0;
    std::size_t ids_answered = 0;
    std::size_t info_lines_read = 0;
    const auto began = Clock::now();
    auto next_read = began;
    auto next_id = began;
    while (Clock::now() - began < flood_time) {
        if (Clock::now() >= next_read) {
            for (TestPeer *stranger : strangers) {
                stranger->iterate_once();
                info_lines_read += stranger->take_replies().size();
                for (int i = 0; i < infos_per_read; ++i) {
                    ASSERT_TRUE(stranger->send("info"));
                }
            }
            next_read = Clock::now() + stranger_pause;
        }
        if (Clock::now() >= next_id) {
            ASSERT_TRUE(watcher_->send("id"));
            ++ids_asked;
            next_id = Clock::now() + 1s;
        }
        watcher_->iterate_once();
        for (const std::string &reply : watcher_->take_replies()) {
            ids_answered += reply == bot_id_ ? 1u : 0u;
        }
        ASSERT_TRUE(bot_.running()) << bot_.describe_output();
    }
    const std::optional<long> after_kib = resident_kib(bot_.pid());
    ASSERT_TRUE(after_kib.has_value());
    pump_until(
        [&] {
            for (const std::string &reply : watcher_->take_replies()) {
                ids_answered += reply == bot_id_ ? 1u : 0u;
            }
            return ids_answered >= ids_asked;
        },
        10s);
    EXPECT_EQ(ids_answered, ids_asked) << "the bystander's every \"id\" should be answered during the flood";
    if (resident_memory_is_meaningful) {
        EXPECT_LT(*after_kib - *before_kib, allowed_info_growth_kib)
            << "resident memory grew from " << *before_kib << " KiB to " << *after_kib << " KiB";
    }
    const std::vector<std::string> lines = bot_.stderr_lines();
    const auto refusals = std::count_if(lines.begin() + static_cast<std::ptrdiff_t>(refusals_from), lines.end(),
                                        [](const std::string &line) { return line.rfind("Not answering ", 0) == 0; });
    EXPECT_GE(refusals, 1) << "the strangers should have been held back by the reply budget";
    std::fprintf(stderr,
                 "hardening: %d strangers flooding \"info\" at %u conferences for %lld s: %zu lines read, "
                 "VmRSS %ld -> %ld KiB (%+ld KiB), %lld refusal lines, bystander %zu of %zu \"id\" answered\n",
                 stranger_count, static_cast<unsigned>(max_conferences), static_cast<long long>(flood_time.count()), info_lines_read, *before_kib,
                 *after_kib, *after_kib - *before_kib, static_cast<long long>(refusals), ids_answered, ids_asked);
}

}  // namespace
}  // namespace zorvik::hardening
