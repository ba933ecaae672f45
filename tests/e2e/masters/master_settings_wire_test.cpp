// The master commands that change the bot itself ("master", "name", "status",
// "statusmessage", "purge") over the wire: their refusals, the master list
// file, the profile as the peer sees it, the purge limit as "info" reports
// it, and their log lines.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "master_suite.hpp"

namespace zorvik::e2e {
namespace {


class MasterSettingsCommand : public MasterSuite {
protected:
    // The base SetUp runs first, then the peer is made a master for every test that uses this
    // fixture.
    void SetUp() override
    {
        MasterSuite::SetUp();
        make_peer_master(true);
    }

    // Reads the whole masterkeys file, so a test can compare it byte for byte before and after a
    // command.
    static std::string master_list() { return read_file(bot_file("masterkeys")); }

    // The third line of "info": the purge limit.
    static std::string purge_line()
    {
        const std::vector<std::string> lines = info();
        // If "info" has fewer than three lines, this returns an empty string so the comparison
        // fails instead of indexing past the end.
        return lines.size() >= 3 ? lines[2] : std::string();
    }

    // Waits until the peer sees the bot's profile pass `matches`; adds a
    // failure showing what the peer sees otherwise.
    static void expect_profile(const std::function<bool(const FriendProfile &)> &matches, std::string_view what)
    {
        // The profile is read again after the wait, so the failure message shows what the peer
        // last saw.
        const bool seen = peer().wait_for_bot_profile(matches, 15s);
        const FriendProfile profile = peer().bot_profile();
        EXPECT_TRUE(seen) << "the peer should see " << what << "; it sees the name \"" << profile.name
                          << "\", the status message \"" << profile.status_message << "\" and the status "
                          << profile.status;
    }
};

class MasterCommand : public MasterSettingsCommand {};

TEST_F(MasterCommand, RefusesMissingAndMalformedIds)
{
    const std::string list = master_list();
    const std::size_t out = stdout_mark();
    EXPECT_EQ(replies_to("master"), one("Error: Tox ID required"));
    const std::string id = peer().tox_id();
    // Each of these is refused: 75 and 77 characters, 78 with quotes, and three of 76 bytes that
    // hold a line feed or a carriage return, so length alone does not decide.
    const std::vector<std::string> refused = {
        id.substr(0, 75),
        id + "0",
        "\"" + id + "\"",
        id.substr(0, 38) + "\n" + id.substr(39),
        id.substr(0, 38) + "\r" + id.substr(39),
        id.substr(0, 75) + "\n",
    };
    for (const std::string &argument : refused) {
        EXPECT_EQ(replies_to("master " + argument), one("Error: Invalid Tox ID"))
            << "argument of " << argument.size() << " bytes: \"" << argument << "\"";
    }
    EXPECT_EQ(master_list(), list) << "a refused ID should not reach the master list";
    EXPECT_EQ(bot().stdout_mark(), out) << "a refused \"master\" should log nothing\n" << bot().describe_output();
}

TEST_F(MasterCommand, AppendsAnySeventySixCharactersEveryTime)
{
    const std::string list = master_list();
    // 76 characters in mixed letter case; no hex check is made, as the punctuation case shows.
    const std::string hex = "0123456789abcdefABCDEF0123456789abcdefABCDEF0123456789abcdefABCDEF0123456789";
    std::string punctuation;  // no blank: a blank would end the argument
    while (punctuation.size() < 76) {
        // 19 repeats of the four characters give exactly 76, so the resize does not change the
        // length.
        punctuation += "x!\"~";
    }
    punctuation.resize(76);
    ASSERT_EQ(hex.size(), 76u);

    // Quotes are no part of the syntax here: a quoted token of 76 bytes,
    // quotes included, is taken as it is.
    const std::string quoted = "\"" + hex.substr(0, 74) + "\"";

    std::string expected = list;
    // `hex` comes twice: a duplicate ID is appended again, not skipped.
    for (const std::string &id : {hex, punctuation, quoted, hex}) {
        const std::size_t out = stdout_mark();
        EXPECT_EQ(replies_to("master " + id), one("ID added to masterkeys list")) << "ID \"" << id << "\"";
        expected += id + "\n";
        EXPECT_EQ(master_list(), expected) << "the ID should be appended as a line of its own, again when listed";
        expect_stdout_line(out, peer_name + " added master: " + id);
    }
    // Only the number of lines is compared; a full master answer shows the peer is still a master
    // after the appends.
    EXPECT_EQ(replies_to("help").size(), master_help.size()) << "the peer's own line still makes it a master";
}

class NameCommand : public MasterSettingsCommand {};

// "name" answers nothing: replies_to() checks that the next reply is the
// answer to its "id" probe.
TEST_F(NameCommand, SetsTheNameWithoutAReply)
{
    EXPECT_EQ(replies_to("name"), one("Error: Name required"));

    struct Case {
        std::string argument;
        std::string name;
    };
    // The name is the first word when unquoted and the text up to the closing quote when quoted; a
    // long name is cut to 127 bytes unquoted and 126 quoted, and quoted words after the closing
    // quote are dropped.
    const std::vector<Case> cases = {
        {"\"My bot name\"", "My bot name"},
        {"First second third", "First"},
        {"\"" + std::string(200, 'a') + "\"", std::string(126, 'a')},
        {std::string(200, 'b'), std::string(127, 'b')},
        {"\"Quoted\" trailing words", "Quoted"},
    };
    for (const Case &c : cases) {
        const std::size_t out = stdout_mark();
        EXPECT_EQ(replies_to("name " + c.argument), no_reply) << "argument \"" << c.argument << "\"";
        expect_stdout_line(out, peer_name + " set name to " + c.name);
        expect_profile([&](const FriendProfile &profile) { return profile.name == c.name; },
                       "the name \"" + c.name + "\"");
    }

    const std::size_t out = stdout_mark();
    // An empty quoted name is accepted, and it is logged with nothing after "to ".
    EXPECT_EQ(replies_to("name \"\""), no_reply);
    expect_stdout_line(out, peer_name + " set name to ");
    expect_profile([](const FriendProfile &profile) { return profile.name.empty(); }, "an empty name");

    // The name is set back to "Zorvik" once this test is done.
    EXPECT_EQ(replies_to("name Zorvik"), no_reply);
    expect_profile([](const FriendProfile &profile) { return profile.name == "Zorvik"; }, "the name \"Zorvik\"");
}

class StatusCommand : public MasterSettingsCommand {};

TEST_F(StatusCommand, SetsEachStatusWordInAnyLetterCase)
{
    const std::string invalid = "Invalid status. Valid statuses are: online, busy and away.";
    const std::size_t refused_from = stdout_mark();
    EXPECT_EQ(replies_to("status"), one("Error: status required"));
    // Refused here: a quoted word, an unknown word, a word with trailing punctuation and a prefix
    // of "online".
    for (const std::string argument : {"\"online\"", "offline", "away!", "on"}) {
        EXPECT_EQ(replies_to("status " + argument), one(invalid)) << "argument \"" << argument << "\"";
    }
    EXPECT_EQ(bot().stdout_mark(), refused_from) << "a refused \"status\" should log nothing\n"
                                                 << bot().describe_output();

    struct Case {
        std::string word;
        Tox_User_Status status;
    };
    // Word case does not matter; "online" maps to TOX_USER_STATUS_NONE, and the log echoes the
    // word as typed.
    for (const Case &c : {Case{"AWAY", TOX_USER_STATUS_AWAY}, Case{"Busy", TOX_USER_STATUS_BUSY},
                          Case{"online", TOX_USER_STATUS_NONE}}) {
        const std::size_t out = stdout_mark();
        EXPECT_EQ(replies_to("status " + c.word), no_reply) << "word \"" << c.word << "\"";
        expect_stdout_line(out, peer_name + " set status to " + c.word);
        expect_profile([&](const FriendProfile &profile) { return profile.status == c.status; },
                       "the status " + std::to_string(c.status) + " for \"" + c.word + "\"");
    }
}

class StatusmessageCommand : public MasterSettingsCommand {};

TEST_F(StatusmessageCommand, SetsTheTextBetweenTheQuotes)
{
    const std::size_t refused_from = stdout_mark();
    EXPECT_EQ(replies_to("statusmessage"), one("Error: message required"));
    // Text that does not both start and end with a quote is refused, the same rule "title"
    // follows.
    for (const std::string argument : {"Hello", "Hello\"", "H\"ello\""}) {
        EXPECT_EQ(replies_to("statusmessage " + argument), one("Error: message must be enclosed in quotes"))
            << "argument \"" << argument << "\"";
    }
    EXPECT_EQ(bot().stdout_mark(), refused_from) << "a refused \"statusmessage\" should log nothing\n"
                                                 << bot().describe_output();

    std::size_t out = stdout_mark();
    EXPECT_EQ(replies_to("statusmessage \"Hello there\""), no_reply);
    // The log shows the new status message between quotes.
    expect_stdout_line(out, peer_name + " set status message to \"Hello there\"");
    expect_profile([](const FriendProfile &profile) { return profile.status_message == "Hello there"; },
                   "the status message \"Hello there\"");

    out = stdout_mark();
    EXPECT_EQ(replies_to("statusmessage \"\""), no_reply);
    expect_stdout_line(out, peer_name + " set status message to \"\"");
    expect_profile([](const FriendProfile &profile) { return profile.status_message.empty(); },
                   "an empty status message");

    // Longer than the library takes (1007 bytes): a failure line, no
    // success line, no save (a save would replace the file).
    struct stat before {};
    // The save file's inode is recorded here; if the file were replaced, the inode would change.
    ASSERT_EQ(stat(bot_file("zorvik_save").c_str(), &before), 0);
    out = stdout_mark();
    const std::size_t err = stderr_mark();
    EXPECT_EQ(replies_to("statusmessage \"" + std::string(1008, 'm') + "\""), no_reply);
    // The library's refusal goes to stderr as error 2, and stdout gets no line at all.
    expect_stderr_line(err, peer_name + " failed to set status message (error 2)");
    EXPECT_EQ(bot().stdout_mark(), out) << bot().describe_output();
    struct stat after {};
    ASSERT_EQ(stat(bot_file("zorvik_save").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "a refused status message should not be saved";
    expect_profile([](const FriendProfile &profile) { return profile.status_message.empty(); },
                   "the status message kept");
}

class PurgeCommand : public MasterSettingsCommand {};

TEST_F(PurgeCommand, RefusesCountsThatAreNotPositive)
{
    const std::string before = purge_line();
    // rfind at position 0 checks that the third line of "info" starts with the purge wording.
    ASSERT_EQ(before.rfind("Inactive friends are purged after ", 0), 0u) << before;
    const std::size_t out = stdout_mark();
    for (const std::string command :
         {"purge", "purge 0", "purge -5", "purge abc", "purge \"30\"", "purge -99999999999", "purge 00"}) {
        EXPECT_EQ(replies_to(command), one("Error: number > 0 required")) << "message \"" << command << "\"";
    }
    EXPECT_EQ(purge_line(), before) << "a refused \"purge\" should keep the limit";
    EXPECT_EQ(bot().stdout_mark(), out) << "a refused \"purge\" should log nothing\n" << bot().describe_output();
}

TEST_F(PurgeCommand, SetsTheLimitThatInfoReports)
{
    struct Case {
        std::string argument;
        std::string days;
    };
    // Digits beyond the signed 32-bit range are held at its largest value.
    for (const Case &c : {Case{"30", "30"}, Case{"12abc", "12"}, Case{"99999999999", "2147483647"},
                          Case{"2147483647", "2147483647"}, Case{"1", "1"}, Case{"365", "365"}}) {
        const std::size_t out = stdout_mark();
        EXPECT_EQ(replies_to("purge " + c.argument), one("Purge time set to " + c.days + " days"))
            << "argument \"" << c.argument << "\"";
        expect_stdout_line(out, "Purge time set to " + c.days + " days by " + peer_name);
        // The limit shows up on the third line of "info" as soon as the reply arrives.
        EXPECT_EQ(purge_line(), "Inactive friends are purged after " + c.days + " days");
    }
}

}  // namespace
}  // namespace zorvik::e2e
