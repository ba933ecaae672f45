// Channel moderation without a network: the moderator codes (their shape,
// who may hold how many, one use, wrong tries), the flood guard's bucket
// (what a flood, a paste and a steady writer get) and the table of
// silences waiting to be lifted.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "groups/channels.hpp"
#include "groups/moderator_codes.hpp"
#include "groups/silences.hpp"
#include "limits.hpp"

namespace {

using namespace zorvik;

// A public key of public_key_size bytes, zeroed unless filled.
struct Key {
    std::uint8_t bytes[public_key_size] = {};
};

// Every byte is set to `seed`, so different seeds give different keys and the first byte alone
// tells which key a result refers to.
Key key(std::uint8_t seed)
{
    Key k;
    std::memset(k.bytes, seed, sizeof k.bytes);
    return k;
}

// Codes, silences and followed peers are reset before and after each test, because the tests act
// on them only through free functions and no test should see another's leftovers.
class Moderation : public ::testing::Test {
protected:
    void SetUp() override { fresh(); }
    void TearDown() override { fresh(); }
    static void fresh()
    {
        reset_moderator_codes();
        reset_silences();
        for (std::uint32_t n = 0; n < max_channels; ++n) {
            forget_channel_peers(n);
        }
    }

    // Issues a code for master key(master) in `channel` at time `now`, checks the CodeIssue result
    // and returns the code as text.
    static std::string issue(std::uint8_t master, std::uint32_t channel, std::uint64_t now, CodeIssue expected)
    {
        ModeratorCode code = {};
        EXPECT_EQ(issue_moderator_code(key(master).bytes, channel, now, code), expected)
            << "master " << int{master} << " channel " << channel;
        return code;
    }

    // Copies at most moderator_code_length characters into a zeroed code, so longer text is cut
    // and shorter text stays zero-padded.
    static CodeCheck say(const std::string &code, std::uint32_t channel, std::uint8_t peer, std::uint64_t now,
                         std::uint8_t *master = nullptr)
    {
        ModeratorCode shaped = {};
        std::memcpy(shaped, code.c_str(), std::min(code.size(), moderator_code_length));
        std::uint8_t master_key[public_key_size] = {};
        const CodeCheck result = check_moderator_code(channel, key(peer).bytes, shaped, now, master_key);
        // Passing `master` is optional; it receives only the first byte of the redeemed code's
        // master key, which is that master's seed.
        if (master != nullptr) {
            *master = master_key[0];
        }
        return result;
    }
};

// The cases show the accepted shape: surrounding whitespace is trimmed and lowercase is
// upper-cased. A leading "code " is allowed in any case, but only with its space and with nothing
// before it. Exactly the code's length from the alphabet is required, with no inner space or NUL.
TEST_F(Moderation, MessagesAreReadAsCodesOnlyInTheirExactShape)
{
    struct Case {
        std::string message;
        const char *code;  // null: not a code
    };
    const std::vector<Case> cases = {
        {"ABCD2345", "ABCD2345"},
        {"abcd2345", "ABCD2345"},
        {"  ABCD2345 \r\n", "ABCD2345"},
        {"code ABCD2345", "ABCD2345"},
        {"Code abcd2345", "ABCD2345"},
        {"ABCD234", nullptr},
        {"ABCD23456", nullptr},
        {"ABCD1234", nullptr},  // 1 and 0 are not in the alphabet
        {"ABCD 345", nullptr},
        {"codeABCD2345", nullptr},
        {"my code ABCD2345", nullptr},
        {std::string("ABCD\0" "345", 8), nullptr},
        {"", nullptr},
    };
    for (const Case &c : cases) {
        ModeratorCode code = {};
        const bool read = read_code_shape(reinterpret_cast<const std::uint8_t *>(c.message.data()),
                                          c.message.size(), code);
        EXPECT_EQ(read, c.code != nullptr) << c.message;
        // Codes are compared only when both the reader and the case agree a code was read, so a
        // wrong acceptance is reported once by the line above.
        if (read && c.code != nullptr) {
            EXPECT_STREQ(code, c.code) << c.message;
        }
    }
}

TEST_F(Moderation, CodesAreRandomPerMasterAndChannelAndWorkOnceInTheirChannelForTenMinutes)
{
    const std::string first = issue(1, 0, 100, CodeIssue::issued);
    ASSERT_EQ(first.size(), moderator_code_length);
    EXPECT_EQ(first.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ23456789"), std::string::npos) << first;
    // A new code for the same channel replaces the first.
    const std::string second = issue(1, 0, 101, CodeIssue::issued);
    // Issuing again for master 1 in channel 0 replaces the first code, so the old text is wrong
    // from then on.
    EXPECT_NE(first, second);
    EXPECT_EQ(say(first, 0, 9, 102), CodeCheck::wrong);
    EXPECT_TRUE(channel_has_codes(0, 102));
    EXPECT_FALSE(channel_has_codes(1, 102));
    EXPECT_EQ(say(second, 1, 9, 102), CodeCheck::wrong) << "said in another channel";
    std::uint8_t master = 0;
    // A redeemed code names its master: seed 1 comes back through `master`.
    EXPECT_EQ(say(second, 0, 8, 103, &master), CodeCheck::redeemed);
    EXPECT_EQ(master, 1);
    EXPECT_EQ(say(second, 0, 8, 104), CodeCheck::wrong) << "used once already";
    // After its only code is redeemed, channel 0 has no codes left.
    EXPECT_FALSE(channel_has_codes(0, 104));

    // Ten minutes, then gone.
    const std::string late = issue(1, 2, 1000, CodeIssue::issued);
    // The lifetime's end is exclusive: still live one second before 1000 + moderator_code_seconds,
    // and wrong at exactly that time.
    EXPECT_TRUE(channel_has_codes(2, 1000 + moderator_code_seconds - 1));
    EXPECT_EQ(say(late, 2, 7, 1000 + moderator_code_seconds), CodeCheck::wrong);
    // Leaving a channel takes its codes.
    const std::string left = issue(1, 3, 2000, CodeIssue::issued);
    forget_channel_codes(3);
    EXPECT_EQ(say(left, 3, 7, 2001), CodeCheck::wrong);
}

// Per master, codes_per_master live channels are allowed; a further channel is refused as
// master_full until the others expire. Across masters the table holds moderator_code_slots codes
// before table_full.
TEST_F(Moderation, CodesAreBoundedPerMasterAndInAll)
{
    for (std::uint32_t channel = 0; channel < codes_per_master; ++channel) {
        issue(1, channel, 10, CodeIssue::issued);
    }
    issue(1, codes_per_master, 10, CodeIssue::master_full);
    issue(1, 0, 10, CodeIssue::issued);  // a replacement is no new code
    issue(1, codes_per_master, 10 + moderator_code_seconds, CodeIssue::issued);  // the others expired
    reset_moderator_codes();
    for (std::uint8_t master = 0; master < moderator_code_slots; ++master) {
        issue(master, 0, 10, CodeIssue::issued);
    }
    issue(200, 0, 10, CodeIssue::table_full);
    issue(200, 0, 10 + moderator_code_seconds, CodeIssue::issued);
}

// The try count is kept per peer and per channel. The first wrong try at 11 lapses by 11 +
// moderator_code_seconds, when peer 5's right code is redeemed again.
TEST_F(Moderation, AFewWrongCodesPerPeerThenNoneIsChecked)
{
    const std::string code = issue(1, 0, 10, CodeIssue::issued);
    for (std::uint32_t i = 0; i < wrong_codes_allowed; ++i) {
        EXPECT_EQ(say("ZZZZZZZZ", 0, 5, 11), CodeCheck::wrong);
    }
    EXPECT_EQ(say(code, 0, 5, 12), CodeCheck::not_checked) << "even the right one";
    EXPECT_EQ(say("ZZZZZZZZ", 1, 5, 12), CodeCheck::wrong) << "counted per channel";
    // The count runs out after the code's lifetime.
    const std::string later = issue(1, 0, 500, CodeIssue::issued);
    EXPECT_EQ(say(later, 0, 5, 11 + moderator_code_seconds), CodeCheck::redeemed);
    // A crowd of keys fills the table; the oldest counts go, each key keeps
    // its own bound, and a code still works for its master.
    const std::string crowded = issue(1, 0, 700, CodeIssue::issued);
    // Each crowd peer still gets exactly wrong_codes_allowed wrong tries before being refused,
    // though the crowd outnumbers code_try_slots and the oldest counts are dropped.
    for (std::uint32_t peer = 0; peer < code_try_slots + 10; ++peer) {
        const auto crowd = static_cast<std::uint8_t>(100 + peer);
        for (std::uint32_t i = 0; i < wrong_codes_allowed; ++i) {
            EXPECT_EQ(say("ZZZZZZZZ", 0, crowd, 700 + peer), CodeCheck::wrong);
        }
        EXPECT_EQ(say("ZZZZZZZZ", 0, crowd, 700 + peer), CodeCheck::not_checked);
    }
    EXPECT_EQ(say(crowded, 0, 6, 800), CodeCheck::redeemed);
}

// The cases imply a bucket of about twenty messages refilled at about one a second. Twenty at once
// pass and the 21st is caught. At two a second, message 39 at 19 s still fits, since 39 is at most
// 20 plus 19 refilled, while message 40 at 19.5 s does not.
TEST_F(Moderation, TheBucketCatchesAFloodButNeverASteadyWriterOrAPaste)
{
    struct Case {
        const char *what;
        std::uint32_t messages;
        std::uint64_t gap_ms;
        std::int64_t caught_at;  // 1-based; -1: never
    };
    const std::vector<Case> cases = {
        {"30 messages in 3 s", 30, 100, 23},
        {"a paste of 20 at once", 20, 0, -1},
        {"21 at once", 21, 0, 21},
        {"one every 1.5 s for 10 minutes", 400, 1500, -1},
        {"one a second for 10 minutes", 600, 1000, -1},
        {"two a second", 100, 500, 40},
    };
    std::uint32_t peer = 1;
    for (const Case &c : cases) {
        note_channel_peer_joined(0, peer);
        std::int64_t caught = -1;
        std::uint64_t now = 5000;
        // Each case uses a fresh peer starting at 5000 ms. The loop stops at the first catch, with
        // `now` advancing by the gap after each message.
        for (std::uint32_t i = 1; i <= c.messages && caught < 0; ++i, now += c.gap_ms) {
            if (channel_peer_floods(0, peer, now)) {
                caught = i;
            }
        }
        EXPECT_EQ(caught, c.caught_at) << c.what;
        // Caught, his bucket is full again for when the silence is lifted.
        if (caught > 0) {
            for (std::uint32_t i = 0; i < flood_burst_messages; ++i) {
                EXPECT_FALSE(channel_peer_floods(0, peer, now)) << c.what;
            }
        }
        ++peer;
    }
    // An unfollowed peer or a channel number out of range never counts as flooding.
    EXPECT_FALSE(channel_peer_floods(0, 999, 0)) << "a peer not followed";
    EXPECT_FALSE(channel_peer_floods(max_channels, 1, 0)) << "a channel not followed";
}

TEST_F(Moderation, PeersAreFollowedByIdWithinTheirSlots)
{
    // Only channel_peer_slots peers are followed; the extra five and the repeated join of 3 add
    // nothing.
    for (std::uint32_t id = 0; id < channel_peer_slots + 5; ++id) {
        note_channel_peer_joined(1, id);
    }
    note_channel_peer_joined(1, 3);
    EXPECT_EQ(channel_peers_seen(1), channel_peer_slots);
    note_channel_peer_left(1, 3);
    // Leaving twice, or with an unknown ID, removes at most one peer.
    note_channel_peer_left(1, 3);
    note_channel_peer_left(1, 100000);
    EXPECT_EQ(channel_peers_seen(1), channel_peer_slots - 1);
    std::vector<std::uint32_t> ids(channel_peer_slots);
    // The count argument caps how many IDs are written, here 10 of the slots.
    EXPECT_EQ(channel_peer_ids(1, ids.data(), 10), 10u);
    forget_channel_peers(1);
    EXPECT_EQ(channel_peers_seen(1), 0u);
    // Channel max_channels is out of range, so the join is ignored.
    note_channel_peer_joined(max_channels, 1);
    EXPECT_EQ(channel_peers_seen(max_channels), 0u);
}

TEST_F(Moderation, SilencesFallDueWaitForTheirPeerAndTheFirstDueGoesWhenFull)
{
    // add_silence returns false while nothing had to be dropped; a silence falls due at its time
    // inclusively.
    EXPECT_FALSE(add_silence(0, 7, key(1).bytes, 600));
    EXPECT_EQ(next_due_silence(599), nullptr);
    Silence *due = next_due_silence(600);
    ASSERT_NE(due, nullptr);
    EXPECT_EQ(due->peer_id, 7u);
    // A waiting silence is not due again, and is found by key but not by its old peer ID.
    due->waiting = true;  // away: not due again until he is back
    EXPECT_EQ(next_due_silence(700), nullptr);
    EXPECT_EQ(find_silence_by_peer(0, 7), nullptr) << "his old peer ID means nobody now";
    ASSERT_EQ(find_silence_by_key(0, key(1).bytes), due);
    EXPECT_EQ(find_silence_by_key(1, key(1).bytes), nullptr);
    forget_channel_silences(0);
    EXPECT_EQ(find_silence_by_key(0, key(1).bytes), nullptr);

    for (std::uint32_t i = 0; i < silence_slots; ++i) {
        EXPECT_FALSE(add_silence(2, i, key(static_cast<std::uint8_t>(i)).bytes, 1000 + i));
    }
    // Adding key 5 again in channel 2 reuses that key's slot, so the full table drops nothing.
    EXPECT_FALSE(add_silence(2, 5, key(5).bytes, 5000)) << "the same key again takes its own slot";
    // A new silence in a full table drops the first due one, key 0 due at 1000.
    EXPECT_TRUE(add_silence(3, 1, key(1).bytes, 6000));
    EXPECT_EQ(find_silence_by_key(2, key(0).bytes), nullptr) << "the first due was dropped";
    EXPECT_NE(find_silence_by_peer(2, 5), nullptr);
    drop_silence(*find_silence_by_peer(2, 5));
    EXPECT_EQ(find_silence_by_peer(2, 5), nullptr);
}

}  // namespace
