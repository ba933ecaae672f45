// Channels over the wire: a master founds them, friends and strangers join
// them, the bot's commands reach their members, every bound is refused
// before the library sees it, a change that cannot be saved is undone or
// reported, and a killed bot keeps them.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "bot_suite.hpp"
#include "limits.hpp"

namespace zorvik::e2e {
namespace {

constexpr auto join_timeout = 60s;
const std::string invalid_channel = "Error: Invalid channel number";

struct Founded {
    std::uint32_t number = 0;
    std::string chat_id;  // public channels only
};

class Channels : public BotSuite {
protected:
    // The outsider takes part in the network from the start and is kept
    // going in every wait, like the bot and the peer (keep_going).
    static void SetUpTestSuite()
    {
        BotSuite::SetUpTestSuite();
        keep_going(outsider());
    }

    void SetUp() override
    {
        BotSuite::SetUp();
        make_peer_master(true);
        if (!HasFatalFailure()) {
            ASSERT_TRUE(wait_until_joinable());
        }
    }

    // Waits until a stranger can join a channel of the bot, before any test
    // expects a join. The bot hands every joiner its own address, which its
    // DHT learns only from another node's answer; in this network of two or
    // three nodes that answer may come only after the peer's friend
    // connection is up, and an invitation accepted before it never leads in
    // (the peer's library reports "invalid connection info" and gives up),
    // while the same join a few seconds later takes a fraction of a second.
    // A join by chat ID is the probe: it keeps trying by itself until it
    // gets in. Once per bot process: before the first test, and before the
    // first test after a restart.
    static bool wait_until_joinable()
    {
        static pid_t probed = 0;
        if (bot().pid() == probed) {
            return true;
        }
        probed = bot().pid();
        if (!outsider().ok()) {
            ADD_FAILURE() << "the outsider's Tox instance could not be created";
            return false;
        }
        const std::optional<Founded> probe = found("channel public \"Probe\"");
        if (!probe) {
            return false;
        }
        const std::optional<std::uint32_t> channel = outsider().join_channel(probe->chat_id);
        const bool joined = channel && member_joined(outsider(), *channel);
        if (channel) {
            tox_group_leave(outsider().tox(), *channel, nullptr, 0, nullptr);
        }
        const std::string number = std::to_string(probe->number);
        const std::vector<std::string> left = replies_to("leave #" + number);
        EXPECT_TRUE(left.size() == 1 && left[0].rfind("Left channel #" + number, 0) == 0)
            << ::testing::PrintToString(left);
        // The invitation that came with the founding is not for a test.
        peer().take_channel_invites();
        EXPECT_TRUE(joined) << "nobody could join a channel of the bot\n" << bot().describe_output();
        return joined;
    }

    // Runs "channel ..." and reads "Channel #N created (...)[. Chat ID: X]";
    // the invitation the bot sends with it is taken as well.
    static std::optional<Founded> found(const std::string &command)
    {
        const std::vector<std::string> replies = replies_to(command);
        Founded founded;
        unsigned number = 0;
        char chat_id[65] = {};
        if (replies.size() != 1 || std::sscanf(replies[0].c_str(), "Channel #%u created", &number) != 1) {
            ADD_FAILURE() << "expected \"Channel #N created ...\" in answer to " << command << ", got "
                          << ::testing::PrintToString(replies);
            return std::nullopt;
        }
        founded.number = number;
        const std::size_t at = replies[0].find(". Chat ID: ");
        if (at != std::string::npos && std::sscanf(replies[0].c_str() + at, ". Chat ID: %64s", chat_id) == 1) {
            founded.chat_id = chat_id;
        }
        return founded;
    }

    // The peer accepts the next invitation (with `password`) and waits until
    // it is in; its own number of the channel.
    static std::optional<std::uint32_t> join_by_invite(std::string_view password = {})
    {
        const std::optional<ChannelInvite> invite = peer().wait_for_channel_invite();
        if (!invite) {
            ADD_FAILURE() << "no channel invitation arrived";
            return std::nullopt;
        }
        const std::optional<std::uint32_t> channel = peer().accept_channel_invite(*invite, password);
        if (!channel || !peer().wait_for_channel_join(*channel, join_timeout)) {
            ADD_FAILURE() << "the peer did not get into the channel\n" << bot().describe_output();
            return std::nullopt;
        }
        return channel;
    }

    // An instance that is not the bot's friend, made once for the whole
    // binary: a new instance that takes over the port of one just ended
    // (with a new key) is not found by lookups for a minute or more. Waits
    // on it go through the peer (member_joined), whose waits iterate it.
    static TestPeer &outsider()
    {
        static TestPeer instance("Outsider");
        return instance;
    }

    // Iterates the peer, and with it the member, until the member's join of
    // `channel` has an outcome; true when it is in.
    static bool member_joined(TestPeer &member, std::uint32_t channel)
    {
        peer().iterate_until([&] { return member.channel_join_outcome(channel).has_value(); }, join_timeout);
        return member.channel_join_outcome(channel).value_or(false);
    }

    // Asks "info" until one of its lines is `line`.
    static bool wait_for_info_line(const std::string &line, std::chrono::milliseconds timeout = 30s)
    {
        std::vector<std::string> last;
        const auto deadline = Clock::now() + timeout;
        do {
            last = replies_to("info");
            for (const std::string &each : last) {
                if (each == line) {
                    return true;
                }
            }
            peer().iterate_for(500ms);
        } while (Clock::now() < deadline);
        ADD_FAILURE() << "no \"info\" line " << line << "; last answer " << ::testing::PrintToString(last);
        return false;
    }

    // The lines of "info" after the three about the bot itself: its rooms.
    static std::vector<std::string> info_rooms()
    {
        std::vector<std::string> info = replies_to("info");
        info.erase(info.begin(), info.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(3, info.size())));
        return info;
    }
};

// While it lives, the running bot cannot write a byte to any file, so each
// of its saves fails as on a full disk: its soft file-size limit is 0, set
// from outside with prlimit (the bot ignores SIGXFSZ, so the write fails
// with EFBIG), the limit the fsize launcher sets at a start. The shared bot
// and its peer need no restart for it.
class SavesFail {
public:
    explicit SavesFail(pid_t pid) : pid_(pid)
    {
        if (prlimit(pid_, RLIMIT_FSIZE, nullptr, &old_) == 0) {
            const rlimit none{0, old_.rlim_max};
            set_ = prlimit(pid_, RLIMIT_FSIZE, &none, nullptr) == 0;
        }
    }
    ~SavesFail()
    {
        if (set_) {
            prlimit(pid_, RLIMIT_FSIZE, &old_, nullptr);
        }
    }
    SavesFail(const SavesFail &) = delete;
    SavesFail &operator=(const SavesFail &) = delete;
    bool ok() const { return set_; }

private:
    pid_t pid_;
    rlimit old_{};
    bool set_ = false;
};

std::string info_line(std::uint32_t number, const char *kind, int peers, const std::string &name,
                      const std::string &topic, const std::string &chat_id = {})
{
    std::string line = "Channel #" + std::to_string(number) + " | " + kind + " | peers: " + std::to_string(peers) +
                       " | Name: " + name + " | Topic: " + topic;
    return chat_id.empty() ? line : line + " | Chat ID: " + chat_id;
}

// A member's own view of a channel, through the library's calls as a
// client makes them.
Tox_Group_Role own_role(TestPeer &member, std::uint32_t channel)
{
    return tox_group_self_get_role(member.tox(), channel, nullptr);
}

std::string own_key(TestPeer &member, std::uint32_t channel)
{
    std::uint8_t key[TOX_GROUP_PEER_PUBLIC_KEY_SIZE] = {};
    tox_group_self_get_public_key(member.tox(), channel, key, nullptr);
    return to_hex(key, sizeof key);
}

// The other member with that key in the channel (the founder: the bot).
std::optional<std::uint32_t> peer_with_key(TestPeer &member, std::uint32_t channel, const std::string &key)
{
    for (const std::uint32_t id : member.channel_peers(channel)) {
        std::uint8_t bytes[TOX_GROUP_PEER_PUBLIC_KEY_SIZE] = {};
        if (tox_group_peer_get_public_key(member.tox(), channel, id, bytes, nullptr) && to_hex(bytes, sizeof bytes) == key) {
            return id;
        }
    }
    return std::nullopt;
}

std::optional<std::uint32_t> founder_of(TestPeer &member, std::uint32_t channel)
{
    for (const std::uint32_t id : member.channel_peers(channel)) {
        if (tox_group_peer_get_role(member.tox(), channel, id, nullptr) == TOX_GROUP_ROLE_FOUNDER) {
            return id;
        }
    }
    return std::nullopt;
}

// Says `text` in the channel, or privately to peer `to`.
bool say(TestPeer &member, std::uint32_t channel, const std::string &text, std::optional<std::uint32_t> to = {})
{
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(text.data());
    if (to) {
        Tox_Err_Group_Send_Private_Message error = TOX_ERR_GROUP_SEND_PRIVATE_MESSAGE_OK;
        tox_group_send_private_message(member.tox(), channel, *to, TOX_MESSAGE_TYPE_NORMAL, bytes, text.size(),
                                       &error);
        return error == TOX_ERR_GROUP_SEND_PRIVATE_MESSAGE_OK;
    }
    Tox_Err_Group_Send_Message error = TOX_ERR_GROUP_SEND_MESSAGE_OK;
    tox_group_send_message(member.tox(), channel, TOX_MESSAGE_TYPE_NORMAL, bytes, text.size(), &error);
    return error == TOX_ERR_GROUP_SEND_MESSAGE_OK;
}

TEST_F(Channels, FoundedChannelsTakeFriendsAndStrangersAndCarryTopicPasswordAndMessages)
{
    const std::optional<Founded> lobby = found("channel public \"Lobby\"");
    ASSERT_TRUE(lobby);
    EXPECT_EQ(lobby->chat_id.size(), 64u);
    const std::optional<std::uint32_t> in_lobby = join_by_invite();
    ASSERT_TRUE(in_lobby);
    EXPECT_EQ(tox_group_get_peer_limit(peer().tox(), *in_lobby, nullptr), channel_peer_limit)
        << "the bot's limit of members";

    expect_reply("title #" + std::to_string(lobby->number) + " \"Hello all\"", "Channel topic set");
    EXPECT_TRUE(peer().iterate_until([&] { return peer().channel_topic(*in_lobby) == "Hello all"; }, 20s));
    expect_reply("gmessage #" + std::to_string(lobby->number) + " \"hi there\"", "Message sent.");
    const std::optional<ChannelMessage> message = peer().wait_for_channel_message(20s);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->text, "hi there");
    expect_reply("passwd #" + std::to_string(lobby->number) + " door", "Password set");
    EXPECT_TRUE(peer().iterate_until([&] { return peer().channel_password(*in_lobby) == "door"; }, 20s));
    // Behind a password its chat ID leaves "info": a join by ID meets only
    // the library's check, with no lock-out.
    EXPECT_TRUE(wait_for_info_line(info_line(lobby->number, "Public", 2, "Lobby", "Hello all")));
    expect_reply("passwd #" + std::to_string(lobby->number), "No password set");

    // A private channel behind a password: the invitation without it fails,
    // a wrong try at "invite" is refused, the right one brings a new
    // invitation that works.
    const std::optional<Founded> back = found("channel private \"Back room\" s3cret");
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->chat_id.empty());
    const std::optional<ChannelInvite> first = peer().wait_for_channel_invite();
    ASSERT_TRUE(first);
    const std::optional<std::uint32_t> refused = peer().accept_channel_invite(*first, "guess");
    ASSERT_TRUE(refused);
    std::optional<Tox_Group_Join_Fail> failure;
    EXPECT_FALSE(peer().wait_for_channel_join(*refused, join_timeout, &failure));
    EXPECT_EQ(failure, TOX_GROUP_JOIN_FAIL_INVALID_PASSWORD);
    tox_group_leave(peer().tox(), *refused, nullptr, 0, nullptr);
    const std::string back_number = std::to_string(back->number);
    expect_reply("invite #" + back_number + " guess", "Invalid password.");
    expect_reply("invite #" + back_number + " s3cret",
                 "Invite to channel #" + back_number +
                     " sent. Your client will ask for the password again when you accept it. If none arrives, "
                     "leave your old copy of the channel and ask again.");
    ASSERT_TRUE(join_by_invite("s3cret"));

    // Somebody who is not the bot's friend joins the public one by its ID.
    TestPeer &stranger = outsider();
    ASSERT_TRUE(stranger.ok());
    const std::optional<std::uint32_t> stranger_in = stranger.join_channel(lobby->chat_id);
    ASSERT_TRUE(stranger_in);
    EXPECT_TRUE(member_joined(stranger, *stranger_in));

    EXPECT_TRUE(wait_for_info_line(info_line(lobby->number, "Public", 3, "Lobby", "Hello all", lobby->chat_id)));
    EXPECT_TRUE(wait_for_info_line(info_line(back->number, "Private", 2, "Back room", "None")));
}

TEST_F(Channels, EveryBoundIsRefusedBeforeTheLibraryAndChangesNothing)
{
    const std::optional<Founded> room = found("channel private \"Room\"");
    ASSERT_TRUE(room);
    const std::string n = std::to_string(room->number);
    const std::string absent = std::to_string(room->number + 1);
    const std::string limit_range = "Error: Peer limit must be a number from 1 to 200";
    struct Case {
        std::string command;
        std::string reply;
    };
    const std::vector<Case> cases = {
        {"channel public", "Usage: channel public|private \"<name>\" [<password>]"},
        {"channel open \"x\"", "Error: Channel type must be public or private"},
        {"channel public x", "Error: Channel name must be enclosed in quotes"},
        {"channel public \"\"", "Error: Channel name must be 1 to 48 bytes"},
        {"channel public \"" + std::string(49, 'n') + "\"", "Error: Channel name must be 1 to 48 bytes"},
        {"channel public \"x\" " + std::string(33, 'p'), "Error: Channel password must be 32 bytes at most"},
        {"title #" + n + " \"" + std::string(513, 't') + "\"", "Error: Channel topic must be 512 bytes at most"},
        {"title #" + n + " untitled", "Error: title must be enclosed in quotes"},
        {"passwd #" + n + " " + std::string(33, 'p'), "Password too long (32 bytes at most for a channel)"},
        {"gmessage #" + n + " unquoted", "Error: Message must be enclosed in quotes"},
        {"invite #" + absent, "Channel doesn't exist."},
        {"invite #x", "Channel doesn't exist."},
        {"title #" + absent + " \"x\"", invalid_channel},
        {"passwd #-1", invalid_channel},
        {"gmessage #" + absent + " \"x\"", invalid_channel},
        {"leave #" + absent, invalid_channel},
        {"limit #" + n, "Usage: limit #<n> <count>"},
        {"limit #" + n + " many", limit_range},
        {"limit #" + n + " 0", limit_range},
        {"limit #" + n + " 201", limit_range},
        {"limit #" + absent + " 5", invalid_channel},
        {"limit " + n + " 5", invalid_channel},
        {"limit #" + n + " 200", "Peer limit of channel #" + n + " set to 200"},
        {"limit #" + n + " 25", "Peer limit of channel #" + n + " set to 25"},
        {"mod", "Usage: mod #<n>"},
        {"mod " + n, invalid_channel},
        {"mod #" + absent, invalid_channel},
        {"mods", "Usage: mods #<n>"},
        {"mods #" + absent, invalid_channel},
        {"mods #" + n, "No moderator of channel #" + n + " is in the channel now"},
        {"unmod #" + n, "Usage: unmod #<n> <name or key>"},
        {"unmod #" + absent + " x", invalid_channel},
        {"unmod #" + n + " nobody",
         "Error: No moderator in channel #" + n + " now has that name or key (mods #" + n + " lists them)"},
    };
    for (const Case &c : cases) {
        expect_reply(c.command, c.reply);
    }
    make_peer_master(false);
    for (const std::string command :
         {"channel public \"x\"", "leave #0", "title #0 \"x\"", "limit #0 5", "mod #0", "mods #0", "unmod #0 x"}) {
        expect_reply(command, "Invalid command.");
    }
    EXPECT_TRUE(wait_for_info_line(info_line(room->number, "Private", 1, "Room", "None")));
}

// A change that cannot be saved: a founding is undone (the channel left,
// no invitation), a topic, a password and a leave stay made and say they
// are unsaved. "info" says there is no room only when there is neither a
// conference nor a channel.
TEST_F(Channels, ChangesThatCannotBeSavedAreUndoneOrReported)
{
    const std::optional<Founded> room = found("channel private \"Room\"");
    ASSERT_TRUE(room);
    const std::string n = std::to_string(room->number);
    EXPECT_EQ(info_rooms(), one(info_line(room->number, "Private", 1, "Room", "None")));

    const SavesFail full(bot().pid());
    ASSERT_TRUE(full.ok()) << "prlimit: " << std::strerror(errno);
    const std::string who = " by " + peer_name + " could not be saved: ";
    struct Case {
        std::string command;
        std::string reply;
        std::string log;  // on standard error
    };
    const std::vector<Case> cases = {
        {"channel public \"Lost\"", "Channel creation failed: it could not be saved (disk full?)",
         "Channel creation by " + peer_name + " undone: the channel could not be saved"},
        {"title #" + n + " \"Unsaved\"",
         "Channel topic set, but it could not be saved (disk full?): it may be lost if I stop before a later save "
         "succeeds",
         "Channel #" + n + " topic set" + who + "it may be lost if the bot stops before a later save succeeds"},
        {"passwd #" + n + " pw",
         "Password set, but it could not be saved (disk full?): the old password may come back if I stop before a "
         "later save succeeds",
         "Channel #" + n + " password change" + who +
             "the old password may come back if the bot stops before a later save succeeds"},
        {"passwd #" + n,
         "No password set, but it could not be saved (disk full?): the old password may come back if I stop before "
         "a later save succeeds",
         "Channel #" + n + " password change" + who +
             "the old password may come back if the bot stops before a later save succeeds"},
        {"leave #" + n,
         "Left channel #" + n +
             ", but this could not be saved (disk full?): I may be back in the channel if I stop before a later "
             "save succeeds",
         "Leaving channel #" + n + " (" + peer_name +
             ") could not be saved: the bot may be back in it if it stops before a later save succeeds"},
    };
    for (const Case &c : cases) {
        const std::size_t from = stderr_mark();
        expect_reply(c.command, c.reply);
        expect_stderr_line(from, c.log);
    }
    // An invitation would have come before the replies that follow it.
    for (const ChannelInvite &invite : peer().take_channel_invites()) {
        EXPECT_NE(invite.name, "Lost") << "an unsaved channel was offered";
    }
    EXPECT_EQ(info_rooms(), one("No active groupchats"));
}

// The code of a "mod #n" reply: its last word.
std::string code_of(const std::vector<std::string> &replies)
{
    const std::size_t at = replies.size() == 1 ? replies[0].rfind("code ") : std::string::npos;
    return at == std::string::npos ? std::string() : replies[0].substr(at + 5);
}

// In a public channel a stranger floods and is silenced while a friend who
// writes every 1.5 s is not; the friend, a master, proves his code and
// becomes a moderator, and from his own client lifts the silence, silences
// the stranger again and kicks him. Wrong and used codes change nothing.
TEST_F(Channels, AMasterProvesHisCodeAndModeratesAndTheGuardSilencesOnlyTheFlood)
{
    const std::optional<Founded> guarded = found("channel public \"Guarded\"");
    ASSERT_TRUE(guarded);
    const std::string n = std::to_string(guarded->number);
    const std::optional<std::uint32_t> mine = join_by_invite();
    ASSERT_TRUE(mine);
    TestPeer &stranger = outsider();
    const std::optional<std::uint32_t> theirs = stranger.join_channel(guarded->chat_id);
    ASSERT_TRUE(theirs && member_joined(stranger, *theirs));
    const std::string stranger_key = own_key(stranger, *theirs);
    const std::string master_key = own_key(peer(), *mine);
    ASSERT_TRUE(peer().iterate_until([&] { return peer_with_key(peer(), *mine, stranger_key).has_value(); }, 30s));
    const std::optional<std::uint32_t> bot_peer = founder_of(peer(), *mine);
    ASSERT_TRUE(bot_peer);

    const std::size_t out = stdout_mark();
    for (int i = 0; i < 22; ++i) {
        EXPECT_TRUE(say(peer(), *mine, "steady " + std::to_string(i)));
        if (i == 2) {
            for (int j = 0; j < 30; ++j) {
                EXPECT_TRUE(say(stranger, *theirs, "flood " + std::to_string(j)));
            }
        }
        peer().iterate_for(1500ms);
        if (i == 5) {
            EXPECT_EQ(own_role(stranger, *theirs), TOX_GROUP_ROLE_OBSERVER) << "within 5 s of the flood";
        }
    }
    EXPECT_EQ(own_role(peer(), *mine), TOX_GROUP_ROLE_USER) << "22 messages, one every 1.5 s";
    expect_stdout_line(out, "Silenced E2E Member (" + stranger_key.substr(0, 8) + ") in channel #" + n +
                                " for 10 min: more than 20 messages at once");

    // Wrong codes, in the channel and privately, change nothing and get no
    // answer; the right one, privately to the bot, makes the master a
    // moderator.
    const std::string code = code_of(replies_to("mod #" + n));
    ASSERT_EQ(code.size(), 8u);
    const std::string wrong = (code[0] == 'A' ? "B" : "A") + code.substr(1);
    EXPECT_TRUE(say(peer(), *mine, "code " + wrong));
    EXPECT_TRUE(say(peer(), *mine, wrong, bot_peer));
    peer().iterate_for(2s);
    expect_reply("mods #" + n, "No moderator of channel #" + n + " is in the channel now");
    EXPECT_TRUE(say(peer(), *mine, code, bot_peer));
    const std::vector<std::string> proven = peer().collect_replies(1, 20s);
    ASSERT_EQ(proven.size(), 1u);
    EXPECT_EQ(proven[0].rfind("You are now a moderator of channel #" + n + ", as E2E Member (" +
                                  master_key.substr(0, 8) + ")", 0),
              0u)
        << proven[0];
    EXPECT_TRUE(peer().iterate_until([&] { return own_role(peer(), *mine) == TOX_GROUP_ROLE_MODERATOR; }, 20s));
    EXPECT_EQ(replies_to("mods #" + n),
              (std::vector<std::string>{"Moderators of channel #" + n + " in the channel now: 1",
                                        "E2E Member (" + master_key.substr(0, 8) + ")"}));

    // The moderator lifts the silence from his client; the used code, said
    // by the stranger, changes nothing.
    const std::optional<std::uint32_t> target = peer_with_key(peer(), *mine, stranger_key);
    ASSERT_TRUE(target);
    const auto set_role = [&](Tox_Group_Role role) {
        Tox_Err_Group_Set_Role error = TOX_ERR_GROUP_SET_ROLE_OK;
        tox_group_set_role(peer().tox(), *mine, *target, role, &error);
        EXPECT_EQ(error, TOX_ERR_GROUP_SET_ROLE_OK);
        EXPECT_TRUE(peer().iterate_until([&] { return own_role(stranger, *theirs) == role; }, 20s));
    };
    set_role(TOX_GROUP_ROLE_USER);
    EXPECT_TRUE(say(stranger, *theirs, code));
    peer().iterate_for(2s);
    EXPECT_EQ(own_role(stranger, *theirs), TOX_GROUP_ROLE_USER) << "a used code";
    EXPECT_EQ(peer().take_replies(), no_reply);
    set_role(TOX_GROUP_ROLE_OBSERVER);

    // Kicked, the stranger is out of the bot's channel. The library keeps no
    // ban list: he joins again by the chat ID, under a new key in the
    // channel, and with it a user again.
    Tox_Err_Group_Kick_Peer kick = TOX_ERR_GROUP_KICK_PEER_OK;
    tox_group_kick_peer(peer().tox(), *mine, *target, &kick);
    EXPECT_EQ(kick, TOX_ERR_GROUP_KICK_PEER_OK);
    EXPECT_TRUE(wait_for_info_line(info_line(guarded->number, "Public", 2, "Guarded", "None", guarded->chat_id)));
    // The library drops the left channel at a later iteration; until then a
    // join of the same chat ID is refused.
    tox_group_leave(stranger.tox(), *theirs, nullptr, 0, nullptr);
    std::optional<std::uint32_t> back;
    peer().iterate_until([&] { return (back = stranger.join_channel(guarded->chat_id)).has_value(); }, 10s);
    ASSERT_TRUE(back && member_joined(stranger, *back));
    EXPECT_NE(own_key(stranger, *back), stranger_key);
    EXPECT_EQ(own_role(stranger, *back), TOX_GROUP_ROLE_USER);
    tox_group_leave(stranger.tox(), *back, nullptr, 0, nullptr);

    // A master takes the role back, by the start of the key in any case.
    std::string prefix = master_key.substr(0, 6);
    std::transform(prefix.begin(), prefix.end(), prefix.begin(), [](unsigned char c) { return std::tolower(c); });
    expect_reply("unmod #" + n + " " + prefix,
                 "E2E Member (" + master_key.substr(0, 8) + ") is no longer a moderator of channel #" + n);
    EXPECT_TRUE(peer().iterate_until([&] { return own_role(peer(), *mine) == TOX_GROUP_ROLE_USER; }, 20s));
}

TEST_F(Channels, TheTenthIsTheLast)
{
    // Sent in one go: each founding is one reply (the peer ignores the
    // invitations that come with them).
    constexpr int cap = 10;
    for (int i = 0; i < cap; ++i) {
        ASSERT_TRUE(peer().send("channel private \"c" + std::to_string(i) + "\""));
    }
    const std::vector<std::string> replies = peer().collect_replies(cap, 120s);
    ASSERT_EQ(replies.size(), static_cast<std::size_t>(cap));
    for (int i = 0; i < cap; ++i) {
        EXPECT_EQ(replies[static_cast<std::size_t>(i)], "Channel #" + std::to_string(i) + " created (private)");
    }
    expect_reply("channel public \"one more\"", "Channel limit reached (10 channels). Leave one first.");
    // Ten channels of 100 take the 1,000 member places: none can grow.
    expect_reply("limit #0 101", "Peer limit refused: the channels would hold 1001 members, more than the 1000 I am "
                                 "sized for. The most for channel #0 now is 100.");
    peer().take_channel_invites();
}

TEST_F(Channels, AKilledBotKeepsItsChannelsAndItsMembersComeBackWithoutANewInvite)
{
    const std::optional<Founded> kept = found("channel public \"Kept\" pw");
    ASSERT_TRUE(kept);
    const std::string n = std::to_string(kept->number);
    expect_reply("title #" + n + " \"Before\"", "Channel topic set");
    TestPeer &member = outsider();
    ASSERT_TRUE(member.ok());
    const std::optional<std::uint32_t> member_in = member.join_channel(kept->chat_id, "pw");
    ASSERT_TRUE(member_in);
    ASSERT_TRUE(member_joined(member, *member_in));
    // The member says the master's code (whoever says it becomes the
    // moderator); a second code stays unused.
    ASSERT_TRUE(peer().iterate_until([&] { return founder_of(member, *member_in).has_value(); }, 30s));
    const std::string code = code_of(replies_to("mod #" + n));
    ASSERT_TRUE(say(member, *member_in, code, founder_of(member, *member_in)));
    const std::vector<std::string> proven = peer().collect_replies(1, 20s);
    ASSERT_EQ(proven.size(), 1u);
    EXPECT_EQ(proven[0].rfind("You are now a moderator of channel #" + n, 0), 0u) << proven[0];
    const std::string unused = code_of(replies_to("mod #" + n));
    const std::string old_master = peer().tox_id();

    // Killed: only what the bot saved at each change is left.
    ASSERT_TRUE(restart_bot(BotEnd::kill));
    write_bot_file("masterkeys", old_master + "\n" + peer().tox_id() + "\n");
    EXPECT_TRUE(wait_for_info_line(info_line(kept->number, "Public", 2, "Kept", "Before"), 90s));
    // The library kept the moderator; the bot forgot its codes.
    const std::string member_label = "E2E Member (" + own_key(member, *member_in).substr(0, 8) + ")";
    EXPECT_EQ(replies_to("mods #" + n),
              (std::vector<std::string>{"Moderators of channel #" + n + " in the channel now: 1", member_label}));
    expect_reply("unmod #" + n + " \"E2E Member\"", member_label + " is no longer a moderator of channel #" + n);
    EXPECT_TRUE(say(member, *member_in, unused));
    peer().iterate_for(2s);
    expect_reply("mods #" + n, "No moderator of channel #" + n + " is in the channel now");
    expect_reply("invite #" + n, "Invalid password.");
    // Still the founder: the topic can change, and reaches the member.
    expect_reply("title #" + n + " \"After\"", "Channel topic set");
    EXPECT_TRUE(peer().iterate_until([&] { return member.channel_topic(*member_in) == "After"; }, 30s));
}

}  // namespace
}  // namespace zorvik::e2e
