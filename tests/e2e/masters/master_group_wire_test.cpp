// The master commands that manage conferences ("leave", "passwd", "title",
// "gmessage", "default") over the wire: their refusals, their effects as the
// peer and "info" see them, their log lines; and the refusal of all ten
// master commands to a friend who is not a master.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "master_suite.hpp"

namespace zorvik::e2e {
namespace {


// A master talks to the bot in every test here but the last.
class MasterGroupCommand : public MasterSuite {
protected:
    // The base SetUp runs first, and only then is the peer made a master.
    void SetUp() override
    {
        MasterSuite::SetUp();
        make_peer_master(true);
    }
};

class LeaveCommand : public MasterGroupCommand {};

TEST_F(LeaveCommand, RefusesMissingAndUnknownNumbers)
{
    // Taken before the refusals so the check at the end can show that no conference was left.
    const std::vector<std::string> before = conferences();
    // stdout_mark counts the bot's stdout lines; if the count is the same at the end, the bot
    // logged nothing.
    const std::size_t out = stdout_mark();
    EXPECT_EQ(replies_to("leave"), one("Error: Group number required"));
    // Each of these is refused: non-numeric text, a leading zero, a number with no conference, a
    // negative number and the largest 32-bit int.
    for (const std::string argument : {"abc", "00", "999", "-1", "2147483647",
#if !ZORVIK_CHANNELS
                                       "#0",  // names a channel only in builds with channels
#endif
         }) {
        EXPECT_EQ(replies_to("leave " + argument), one(invalid_group_number)) << "argument \"" << argument << "\"";
    }
    EXPECT_EQ(bot().stdout_mark(), out) << "a refused \"leave\" should log nothing\n" << bot().describe_output();
    EXPECT_EQ(conferences(), before);
}

TEST_F(LeaveCommand, LeavesTheConferenceAndABareInviteThenFindsNoDefaultRoom)
{
    // A negative number from create_group counts as failure, so the test stops before it uses the
    // number.
    const int created = create_group("group text");
    ASSERT_GE(created, 0);
    const std::string n = std::to_string(created);
    // Making the new conference the default room lets a bare "invite" show which room is the
    // default.
    EXPECT_EQ(replies_to("default " + n), one("Default room number set to " + n));
    // A successful "invite" sends no text; the invitation itself comes through
    // peer().wait_for_invite.
    EXPECT_EQ(replies_to("invite"), no_reply);
    EXPECT_TRUE(peer().wait_for_invite()) << "a bare \"invite\" should name the default room " << n;

    const std::size_t out = stdout_mark();
    EXPECT_EQ(replies_to("leave " + n), one("Left group " + n));
    // The log line puts the name of the master who asked in parentheses after the group number.
    expect_stdout_line(out, "Left group " + n + " (" + peer_name + ")");
    // rfind with position 0 is a prefix test: no "info" line may start with "Group n |".
    for (const std::string &line : conferences()) {
        EXPECT_NE(line.rfind("Group " + n + " |", 0), 0u) << "conference " << n << " should be gone: " << line;
    }
    // Leaving a conference does not reset the default room, so it still names n, which no longer
    // exists.
    EXPECT_EQ(replies_to("invite"), one("Group doesn't exist.")) << "the default room was left";
    EXPECT_EQ(replies_to("leave " + n), one(invalid_group_number)) << "conference " << n << " is no more";

    // This test changed the default room to n, so it is set back to 0.
    EXPECT_EQ(replies_to("default 0"), one("Default room number set to 0"));
}

class PasswdCommand : public MasterGroupCommand {};

TEST_F(PasswdCommand, RefusesMissingAndUnregisteredNumbers)
{
    const std::size_t out = stdout_mark();
    // This error is worded with a lowercase "group", unlike the one from "leave".
    EXPECT_EQ(replies_to("passwd"), one("Error: group number required"));
    // The number is checked before the password: "999" and "-1" give the number error whether or
    // not a password follows.
    for (const std::string arguments : {"999", "999 secret", "abc secret", "00 secret", "-1",
#if !ZORVIK_CHANNELS
                                        "#0 secret",  // names a channel only in builds with channels
#endif
         }) {
        EXPECT_EQ(replies_to("passwd " + arguments), one(invalid_group_number)) << "arguments \"" << arguments << "\"";
    }
    EXPECT_EQ(bot().stdout_mark(), out) << "a refused \"passwd\" should log nothing\n" << bot().describe_output();
}

TEST_F(PasswdCommand, SetsAndClearsThePasswordThatInviteAsksFor)
{
    const int created = create_group("group text");
    ASSERT_GE(created, 0);
    const std::string n = std::to_string(created);
    // Sends "invite n" plus `password`, which carries its own leading space, and returns false
    // only on "Invalid password.".
    const auto invited_with = [&](const std::string &password) {
        const std::vector<std::string> replies = replies_to("invite " + n + password);
        if (replies == one("Invalid password.")) {
            return false;
        }
        // Past the password, the room is invited once a minute; a repeat is
        // answered instead.
        if (replies.size() == 1 && replies[0].rfind("Invitation to group " + n + " already sent. ", 0) == 0) {
            return true;
        }
        // Any reply that is neither a refusal nor "already sent" must be silence, followed by an
        // invitation.
        EXPECT_EQ(replies, no_reply) << "\"invite " << n << password << "\"";
        EXPECT_TRUE(peer().wait_for_invite()) << "no invitation after \"invite " << n << password << "\"";
        return true;
    };

    std::size_t out = stdout_mark();
    EXPECT_EQ(replies_to("passwd " + n + " secret"), one("Password set"));
    expect_stdout_line(out, "Password for group " + n + " set by " + peer_name);
    // With a password set, a bare invite is refused.
    EXPECT_FALSE(invited_with("")) << "a protected conference needs its password";
    EXPECT_TRUE(invited_with(" secret"));

    // 64 bytes is one more than the longest password accepted (63, below).
    const std::string too_long(64, 'p');
    out = stdout_mark();
    EXPECT_EQ(replies_to("passwd " + n + " " + too_long), one("Password too long"));
    // Because the length check refuses the password, nothing is written to the log.
    EXPECT_EQ(bot().stdout_mark(), out) << "a refused password should log nothing\n" << bot().describe_output();
    EXPECT_TRUE(invited_with(" secret")) << "the old password should stay in force";
    // The 64-byte string was never stored, so an invite that uses it is refused.
    EXPECT_FALSE(invited_with(" " + too_long));

    const std::string longest(63, 'q');
    EXPECT_EQ(replies_to("passwd " + n + " " + longest), one("Password set"));
    EXPECT_TRUE(invited_with(" " + longest)) << "a 63-byte password should be accepted";
    EXPECT_FALSE(invited_with(" secret")) << "the new password replaces the old one";

    out = stdout_mark();
    // "passwd n" with no password clears it, and the reply and log line say so.
    EXPECT_EQ(replies_to("passwd " + n), one("No password set"));
    expect_stdout_line(out, "No password set for group " + n + " by " + peer_name);
    EXPECT_TRUE(invited_with("")) << "a cleared password lets a bare invitation through";

    // The conference is left so that it does not carry over into the next test.
    EXPECT_EQ(replies_to("leave " + n), one("Left group " + n));
}

class TitleCommand : public MasterGroupCommand {};

TEST_F(TitleCommand, RefusesMissingUnquotedAndInvalidArguments)
{
    const std::size_t out = stdout_mark();
    // With fewer than two words after "title", the quote check is never reached.
    for (const std::string command : {"title", "title 1", "title abc"}) {
        EXPECT_EQ(replies_to(command), one("Error: Two arguments are required")) << "message \"" << command << "\"";
    }
    // Each title token here fails to start with a quote or to end with one, even where a quote
    // appears somewhere inside it.
    for (const std::string command : {"title 1 Room", "title abc Room", "title 1 Room\"", "title 1 R\"oom\""}) {
        EXPECT_EQ(replies_to(command), one("Error: title must be enclosed in quotes")) << "message \"" << command
                                                                                        << "\"";
    }
    // The title here is quoted correctly, so the only error left is the group number.
    for (const std::string command : {"title abc \"Room\"", "title 00 \"Room\"", "title -x \"Room\"",
#if !ZORVIK_CHANNELS
                                      "title #0 \"Room\"",  // names a channel only in builds with channels
#endif
         }) {
        EXPECT_EQ(replies_to(command), one(invalid_group_number)) << "message \"" << command << "\"";
    }
    EXPECT_EQ(bot().stdout_mark(), out) << "a refused \"title\" should log nothing\n" << bot().describe_output();
}

TEST_F(TitleCommand, ReportsTheLibraryRefusalForAnUnknownConference)
{
    const std::size_t out = stdout_mark();
    // 999 parses as a number, so it gets past the command's own checks and reaches the library,
    // whose error code appears in the reply.
    EXPECT_EQ(replies_to("title 999 \"Lost\""),
              one("Failed to set title. This may be caused by an invalid group number or an empty room (error " +
                  std::to_string(TOX_ERR_CONFERENCE_TITLE_CONFERENCE_NOT_FOUND) + ")"));
    // A failure that the library reports is logged, unlike the parse refusals in the test above.
    expect_stdout_line(out, peer_name + " failed to set the title 'Lost' for group 999");
}

// The library takes a title for a conference that holds only the bot.
TEST_F(TitleCommand, SetsTheTitleOfAConferenceWithoutOtherPeers)
{
    const int created = create_group("group text");
    ASSERT_GE(created, 0);
    // conference_line takes the number unsigned; the ASSERT above has already ruled out a negative
    // value.
    const auto number = static_cast<std::uint32_t>(created);
    const std::string n = std::to_string(created);
    const std::size_t out = stdout_mark();
    EXPECT_EQ(replies_to("title " + n + " \"Alone\""), one("Group title set"));
    expect_stdout_line(out, peer_name + " set group " + n + " title to Alone");
    const std::vector<std::string> lines = conferences();
    // Passes 1 where the test below passes 2 after the peer has joined.
    EXPECT_NE(std::find(lines.begin(), lines.end(), conference_line(number, "Text", 1, "Alone")), lines.end())
        << ::testing::PrintToString(lines);
    EXPECT_EQ(replies_to("leave " + n), one("Left group " + n));
}

TEST_F(TitleCommand, SetsATitleThatThePeerAndInfoSee)
{
    const int created = create_group("group text");
    ASSERT_GE(created, 0);
    const auto number = static_cast<std::uint32_t>(created);
    const std::string n = std::to_string(created);
    // The result is the peer's own number for the conference, and the peer's title and message
    // events carry that number, not `number`.
    const std::optional<std::uint32_t> joined = join_bot_conference(number);
    ASSERT_TRUE(joined);
    // Titles already received, for example on joining, are taken away here, so the next wait sees
    // only the change made below.
    peer().take_conference_titles();

    const std::size_t out = stdout_mark();
    EXPECT_EQ(replies_to("title " + n + " \"My room\""), one("Group title set"));
    expect_stdout_line(out, peer_name + " set group " + n + " title to My room");
    const std::optional<ConferenceTitle> title = peer().wait_for_conference_title();
    ASSERT_TRUE(title) << "the peer should see the new title";
    EXPECT_EQ(title->conference, *joined);
    EXPECT_EQ(title->title, "My room");
    std::vector<std::string> last;
    // Polls "info" until the line shows up; `last` keeps the final list seen, for the failure
    // message.
    EXPECT_TRUE(wait_for_conference_line(conference_line(number, "Text", 2, "My room"), &last))
        << ::testing::PrintToString(last);

    // TOX_MAX_NAME_LENGTH bytes, the 128 that the messages below name, is the longest title
    // expected to pass.
    const std::string longest(TOX_MAX_NAME_LENGTH, 'L');
    EXPECT_EQ(replies_to("title " + n + " \"" + longest + "\""), one("Group title set"));
    EXPECT_TRUE(wait_for_conference_line(conference_line(number, "Text", 2, longest), &last))
        << "a 128-byte title should be stored whole; got " << ::testing::PrintToString(last);
    const std::optional<ConferenceTitle> whole = peer().wait_for_conference_title();
    ASSERT_TRUE(whole) << "the peer should see the 128-byte title";
    EXPECT_EQ(whole->title, longest);

    // Titles the library cannot hold whole are refused before it sees them:
    // it refuses an empty one and one of 129 to 256 bytes, but keeps only the
    // low 8 bits of a longer one's length and sets a cut title (1 byte of
    // 257, 44 of 300, 39 of 1,319). Neither the peer nor "info" sees a change.
    const std::string invalid_length = "Failed to set title. This may be caused by an invalid group number or an "
                                       "empty room (error " +
                                       std::to_string(TOX_ERR_CONFERENCE_TITLE_INVALID_LENGTH) + ")";
    for (const std::size_t length : {0u, 129u, 257u, 300u, 1319u}) {
        const std::string refused(length, 'x');
        const std::size_t refused_from = stdout_mark();
        EXPECT_EQ(replies_to("title " + n + " \"" + refused + "\""), one(invalid_length))
            << "a title of " << length << " bytes";
        // Even a refused title is logged in full between the quotes.
        expect_stdout_line(refused_from, peer_name + " failed to set the title '" + refused + "' for group " + n);
        // The list must be exactly this one line: the only conference is unchanged and still holds
        // the 128-byte title.
        EXPECT_EQ(conferences(), std::vector<std::string>{conference_line(number, "Text", 2, longest)})
            << "a refused title of " << length << " bytes should leave the stored one";
    }
    // Title changes reach the peer in order: the next one it sees must be
    // the next one set.
    EXPECT_EQ(replies_to("title " + n + " \"After\""), one("Group title set"));
    const std::optional<ConferenceTitle> next = peer().wait_for_conference_title();
    ASSERT_TRUE(next) << "the peer should see the title \"After\"";
    // If a refused title had been cut and then set, the peer would see it here first instead of
    // "After".
    EXPECT_EQ(next->title, "After") << "a refused title reached the peer before it (" << next->title.size()
                                    << " bytes)";

    EXPECT_EQ(replies_to("leave " + n), one("Left group " + n));
    // The bot has left its side, and the peer now leaves its own copy of the conference.
    peer().leave_conference(*joined);
}

class GmessageCommand : public MasterGroupCommand {};

TEST_F(GmessageCommand, RefusesMissingUnregisteredAndUnquotedArguments)
{
    // A real conference is needed, so that "gmessage n" gets past the number check to the message
    // check.
    const int created = create_group("group text");
    ASSERT_GE(created, 0);
    const std::string n = std::to_string(created);
    const std::size_t out = stdout_mark();
    EXPECT_EQ(replies_to("gmessage"), one("Error: Group number required"));
    // With a valid number and nothing after it, the command stops at the missing message.
    EXPECT_EQ(replies_to("gmessage " + n), one("Error: Message required"));
    // "999 hi" and "abc hi" are unquoted, yet still get the number error: the number is checked
    // before the quotes are.
    for (const std::string arguments : {"999 \"hi\"", "abc \"hi\"", "00 \"hi\"", "999 hi", "abc hi",
#if !ZORVIK_CHANNELS
                                        "#0 \"hi\"",  // names a channel only in builds with channels
#endif
         }) {
        EXPECT_EQ(replies_to("gmessage " + arguments), one(invalid_group_number)) << "arguments \"" << arguments
                                                                                 << "\"";
    }
    // The quote check is reached only once the group number is valid.
    EXPECT_EQ(replies_to("gmessage " + n + " hi"), one("Error: Message must be enclosed in quotes"));
    // Nobody else is in the new conference: the library refuses to send.
    EXPECT_EQ(replies_to("gmessage " + n + " \"Anybody?\""),
              one("Error: Failed to send message. (error " +
                  std::to_string(TOX_ERR_CONFERENCE_SEND_MESSAGE_NO_CONNECTION) + ")"));
    // A send refused by the library is not logged, unlike a failed "title".
    EXPECT_EQ(bot().stdout_mark(), out) << "a refused \"gmessage\" should log nothing\n" << bot().describe_output();
    EXPECT_EQ(replies_to("leave " + n), one("Left group " + n));
}

TEST_F(GmessageCommand, SendsTheTextBetweenTheQuotesIntoTheConference)
{
    const int created = create_group("group text");
    ASSERT_GE(created, 0);
    const auto number = static_cast<std::uint32_t>(created);
    const std::string n = std::to_string(created);
    const std::optional<std::uint32_t> joined = join_bot_conference(number);
    ASSERT_TRUE(joined);
    // Messages received before this point are taken away, so the wait below sees only the
    // "gmessage" text.
    peer().take_conference_messages();

    const std::size_t out = stdout_mark();
    EXPECT_EQ(replies_to("gmessage " + n + " \"Hello everyone\""), one("Message sent."));
    expect_stdout_line(out, "<" + peer_name + "> message to group " + n + ": Hello everyone");
    const std::optional<ConferenceMessage> message = peer().wait_for_conference_message();
    ASSERT_TRUE(message) << "the peer should receive the message in the conference";
    EXPECT_EQ(message->conference, *joined);
    // The text goes out as a normal message, not an action.
    EXPECT_EQ(message->type, TOX_MESSAGE_TYPE_NORMAL);
    EXPECT_EQ(message->text, "Hello everyone");

    EXPECT_EQ(replies_to("leave " + n), one("Left group " + n));
    peer().leave_conference(*joined);
}

class DefaultCommand : public MasterGroupCommand {};

TEST_F(DefaultCommand, RefusesMissingNegativeAndNonNumericRooms)
{
    const std::size_t out = stdout_mark();
    EXPECT_EQ(replies_to("default"), one("Error: Room number required"));
    // Refused here: negative numbers including the smallest 32-bit int, a leading zero,
    // non-numeric text, and a quoted number.
    for (const std::string argument : {"-1", "00", "abc", "-2147483648", "\"5\""}) {
        EXPECT_EQ(replies_to("default " + argument), one("Error: Invalid room number")) << "argument \"" << argument
                                                                                        << "\"";
    }
    EXPECT_EQ(bot().stdout_mark(), out) << "a refused \"default\" should log nothing\n" << bot().describe_output();
}

// Any room number is taken, registered or not; its log line ends with a line
// feed, so the next log line stands on a line of its own.
TEST_F(DefaultCommand, TakesAnyRoomNumberAndLogsALineOfItsOwn)
{
    // The check on "invite" below relies on the absence of conference 5.
    for (const std::string &line : conferences()) {
        ASSERT_NE(line.rfind("Group 5 |", 0), 0u) << "this test needs conference 5 not to exist";
    }
    const std::size_t out = stdout_mark();
    EXPECT_EQ(replies_to("default 5"), one("Default room number set to 5"));
    // "default" does not check that room 5 exists; only "invite" finds out that it doesn't.
    EXPECT_EQ(replies_to("invite"), one("Group doesn't exist.")) << "the default room is now 5, which does not exist";
    EXPECT_EQ(replies_to("default 0"), one("Default room number set to 0"));
    // Keeps the peer's event loop running until the bot has logged two more lines, giving up after
    // 5 s.
    EXPECT_TRUE(peer().iterate_until([&] { return bot().stdout_mark() >= out + 2; }, 5s));
    const std::vector<std::string> lines = bot().stdout_lines();
    ASSERT_GE(lines.size(), out + 2) << bot().describe_output();
    // `out` is a line count, so it is also the index of the first line logged after the mark.
    EXPECT_EQ(lines[out], "Default room number set to 5 by " + peer_name);
    EXPECT_EQ(lines[out + 1], "Default room number set to 0 by " + peer_name);
    // stdout must end with a line feed, so the log line for "default 0" is complete.
    EXPECT_EQ(bot().stdout_text().back(), '\n') << "the last log line should be complete";
}

class NonMaster : public MasterSuite {};

TEST_F(NonMaster, GetsInvalidCommandForEveryMasterCommandAndChangesNothing)
{
    // Nothing makes this peer a master, and the fixture leaves no conference, so the new one must
    // be number 0, which the commands below name.
    ASSERT_EQ(create_group("group text"), 0) << "with no conference left the next one should be number 0";
    const std::optional<std::uint32_t> joined = join_bot_conference(0);
    ASSERT_TRUE(joined);
    peer().take_conference_messages();
    peer().take_conference_titles();

    const std::vector<std::string> info_before = info();
    const FriendProfile profile_before = peer().bot_profile();
    const std::string masterkeys_before = read_file(bot_file("masterkeys"));
    // An empty master list means the peer cannot be a master through the list.
    ASSERT_EQ(masterkeys_before, "");
    const std::size_t out = stdout_mark();

    // One command for each of the ten master commands, each with arguments a master could use.
    const std::vector<std::string> commands = {
        "default 5",
        "gmessage 0 \"hello\"",
        "leave 0",
        "master " + peer().tox_id(),
        "name NewName",
        "passwd 0 secret",
        "purge 30",
        "status busy",
        "statusmessage \"Changed\"",
        "title 0 \"Changed\"",
    };
    for (const std::string &command : commands) {
        // Every command gets the same refusal, whatever its arguments.
        EXPECT_EQ(replies_to(command), one(master_refusal)) << "message \"" << command << "\"";
    }

    EXPECT_EQ(bot().stdout_mark(), out) << "a refused master command should log nothing\n" << bot().describe_output();
    EXPECT_EQ(read_file(bot_file("masterkeys")), masterkeys_before) << "the master list should not grow";
    const std::vector<std::string> info_after = info();
    ASSERT_EQ(info_after.size(), info_before.size()) << ::testing::PrintToString(info_after);
    // The loop starts at index 1, so the first line of "info" is left out of the comparison.
    for (std::size_t i = 1; i < info_after.size(); ++i) {
        EXPECT_EQ(info_after[i], info_before[i]) << "conference, title and purge limit should stay";
    }
    const FriendProfile profile_after = peer().bot_profile();
    EXPECT_EQ(profile_after.name, profile_before.name);
    EXPECT_EQ(profile_after.status_message, profile_before.status_message);
    EXPECT_EQ(profile_after.status, profile_before.status);
    EXPECT_TRUE(peer().take_conference_messages().empty()) << "no conference message should have been sent";
    EXPECT_TRUE(peer().take_conference_titles().empty()) << "no title should have been set";
    // Room 0 was invited to a moment ago: the answer names it, so the
    // default room is still 0, and without a password.
    const std::vector<std::string> again = replies_to("invite");
    ASSERT_EQ(again.size(), 1u) << ::testing::PrintToString(again);
    EXPECT_EQ(again[0].rfind("Invitation to group 0 already sent. ", 0), 0u) << again[0];

    // Called before the peer leaves its copy of conference 0.
    start_from_known_state();
    peer().leave_conference(*joined);
}

}  // namespace
}  // namespace zorvik::e2e
