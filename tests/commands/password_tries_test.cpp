// Password guessing is slowed per friend and per room: the rows of each
// table are tries in time order, with the answer the gate gives before the
// password would be checked.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "commands/password_tries.hpp"

namespace {

using namespace zorvik;

enum class Try {
    wrong,               // checked
    right,               // checked
    refused,             // unchecked: the friend is locked out
    refused_full,        // unchecked: every place holds another locked-out friend
    refused_room,        // unchecked: the room had its wrong passwords for the window
    refused_rooms_full,  // unchecked: every place holds another room in its window
};

constexpr Room group(std::uint32_t number)
{
    return {RoomKind::conference, number};
}
constexpr Room channel(std::uint32_t number)
{
    return {RoomKind::channel, number};
}

struct Step {
    std::uint32_t friend_id;  // 'a', 'b', ... or a number: one key each
    Room room;
    std::uint64_t now;
    Try result;
    std::uint32_t minutes = 0;  // refused: minutes the reply names
    bool logged = false;        // refused: the refusal writes the log line
};
using Steps = std::vector<Step>;

Steps operator+(Steps first, const Steps &then)
{
    first.insert(first.end(), then.begin(), then.end());
    return first;
}

// Friends `first_id`, `first_id` + 1, ... take turns at one room, each
// trying `tries_each` wrong passwords at `now`: the first `checked` tries
// are checked, the rest refused for the room (the first of them logged).
struct Crowd {
    Room room;
    std::uint64_t now;
    std::uint32_t first_id;
    std::uint32_t keys;
    std::uint32_t tries_each;
    std::uint32_t checked;
    std::uint32_t minutes;  // the refusals' minutes
};

Steps crowd(const Crowd &crowd)
{
    Steps steps;
    std::uint32_t count = 0;
    for (std::uint32_t round = 0; round < crowd.tries_each; ++round) {
        for (std::uint32_t key = 0; key < crowd.keys; ++key, ++count) {
            if (count < crowd.checked) {
                steps.push_back({crowd.first_id + key, crowd.room, crowd.now, Try::wrong});
            } else {
                steps.push_back({crowd.first_id + key, crowd.room, crowd.now, Try::refused_room, crowd.minutes,
                                 count == crowd.checked});
            }
        }
    }
    return steps;
}

PasswordRefusal refusal_of(Try result)
{
    switch (result) {
    case Try::refused:
        return PasswordRefusal::friend_locked_out;
    case Try::refused_full:
        return PasswordRefusal::friends_table_full;
    case Try::refused_room:
        return PasswordRefusal::room_locked_out;
    case Try::refused_rooms_full:
        return PasswordRefusal::rooms_table_full;
    case Try::wrong:
    case Try::right:
        break;
    }
    return PasswordRefusal::none;
}

void run_steps(const Steps &steps)
{
    reset_password_tries();
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step &step = steps[i];
        std::uint8_t key[32] = {};
        for (std::size_t byte = 0; byte < 4; ++byte) {
            key[byte] = static_cast<std::uint8_t>(step.friend_id >> (8 * byte));
        }
        SCOPED_TRACE("step " + std::to_string(i + 1) + ", friend " + std::to_string(step.friend_id) + " at " +
                     (step.room.kind == RoomKind::channel ? "channel #" : "group ") +
                     std::to_string(step.room.number) + " at " + std::to_string(step.now) + " s");
        const PasswordGate gate = password_try_gate(key, step.room, step.now);
        ASSERT_EQ(gate.refusal, refusal_of(step.result));
        if (gate.refusal != PasswordRefusal::none) {
            EXPECT_EQ(gate.minutes, step.minutes);
            EXPECT_EQ(gate.log, step.logged);
        } else if (step.result == Try::wrong) {
            note_wrong_password(key, step.room, step.now);
        } else {
            note_right_password(key);
        }
    }
}

TEST(PasswordTries, TheFifthWrongPasswordIsCheckedAndTheNextTriesAreRefusedUntilTheLockOutEnds)
{
    run_steps({
        {'a', group(0), 100, Try::wrong}, {'a', group(0), 101, Try::wrong}, {'a', group(0), 102, Try::wrong},
        {'a', group(0), 103, Try::wrong},
        {'a', group(0), 104, Try::wrong},                 // the fifth: checked, and it locks
        {'a', group(0), 105, Try::refused, 10, true},     // even the right password is not checked
        {'a', group(1), 106, Try::refused, 10, false},    // at any room; one log line per lock-out
        {'b', group(0), 106, Try::right},                 // another friend is not affected
        {'a', group(0), 644, Try::refused, 1, false},
        {'a', group(0), 704, Try::wrong},                 // ten minutes after the fifth: tries count again
        {'a', group(0), 705, Try::wrong}, {'a', group(0), 706, Try::wrong}, {'a', group(0), 707, Try::wrong},
        {'a', group(0), 708, Try::wrong},
        {'a', group(0), 709, Try::refused, 10, true},     // a new lock-out, logged again
    });
}

TEST(PasswordTries, TypingMistakesAreForgottenByARightPasswordOrByTime)
{
    run_steps({
        {'a', group(0), 0, Try::wrong}, {'a', group(0), 1, Try::wrong}, {'a', group(0), 2, Try::wrong},
        {'a', group(0), 3, Try::wrong},
        {'a', group(0), 4, Try::right},
        {'a', group(0), 5, Try::wrong}, {'a', group(0), 6, Try::wrong}, {'a', group(0), 7, Try::wrong},
        {'a', group(0), 8, Try::wrong},
        {'a', group(0), 609, Try::wrong},  // more than ten minutes after the last wrong one
        {'a', group(0), 610, Try::wrong}, {'a', group(0), 611, Try::wrong}, {'a', group(0), 612, Try::wrong},
        {'a', group(0), 613, Try::wrong},  // the fifth in a row again
        {'a', group(0), 614, Try::refused, 10, true},
    });
}

TEST(PasswordTries, ACrowdOfOtherGuessersDoesNotLiftALockOut)
{
    Steps steps;
    for (int i = 0; i < 5; ++i) {
        steps.push_back({'a', group(0), 10, Try::wrong});
    }
    // More friends guess than the table has places, each at a room of his
    // own: they take the place of each other, never of the friend who is
    // locked out.
    for (std::uint32_t i = 0; i < 2 * password_tries_slots; ++i) {
        steps.push_back({1000 + i, group(1 + i), 20, Try::wrong});
    }
    steps.push_back({'a', group(0), 30, Try::refused, 10, true});
    run_steps(steps);
}

TEST(PasswordTries, ARoomHasFiftyWrongPasswordsCheckedPerWindowWhateverTheNumberOfKeys)
{
    static_assert(wrong_passwords_per_room == 50 && room_password_window_seconds == 600);
    run_steps(
        Steps{
            {'a', group(0), 100, Try::wrong},  // the room's window: 100 s to 700 s
            {'a', group(0), 101, Try::right},  // forgets a's count, not the room's
        } +
        // 200 keys with 3 tries each: 49 more are checked, 551 refused.
        crowd({.room = group(0), .now = 160, .first_id = 1000, .keys = 200, .tries_each = 3, .checked = 49,
               .minutes = 9}) +
        Steps{
            {'a', group(0), 161, Try::refused_room, 9},  // a friend with his tries left, even the right password
            {'b', group(1), 161, Try::wrong},            // another conference counts on its own
            {'b', channel(0), 161, Try::wrong},          // so does the channel with the same number
            {'a', group(0), 699, Try::refused_room, 1},
            {'a', group(0), 700, Try::right},            // the next window: tries are checked again
        } +
        crowd({.room = group(0), .now = 700, .first_id = 1000, .keys = 200, .tries_each = 1, .checked = 50,
               .minutes = 10}));
}

TEST(PasswordTries, AFullTableOfLockedOutFriendsRefusesANewKeyRatherThanForgetOne)
{
    // Friend 1000 + i is locked out at 10 + i s, until 610 + i s; each at a
    // room of his own, so that no room runs out of tries.
    Steps steps;
    for (std::uint32_t i = 0; i < password_tries_slots; ++i) {
        for (int n = 0; n < 5; ++n) {
            steps.push_back({1000 + i, group(i), 10 + i, Try::wrong});
        }
    }
    run_steps(steps + Steps{
        {'z', group(100), 100, Try::refused_full, 9, true},   // minutes until the first lock-out ends
        {'z', group(100), 101, Try::refused_full, 9, false},  // logged once while the table stays full
        {1000, group(0), 101, Try::refused, 9, true},         // the locked-out friends stay locked out
        {'z', group(100), 610, Try::wrong},                   // 1000's lock-out is over: his place is free
        {'z', group(100), 610, Try::wrong}, {'z', group(100), 610, Try::wrong}, {'z', group(100), 610, Try::wrong},
        {'z', group(100), 610, Try::wrong},                   // z is locked out: the table is full again
        {'y', group(100), 610, Try::refused_full, 1, true},   // and logged again
        {'y', group(100), 611, Try::wrong},
    });
}

TEST(PasswordTries, ARoomThatFindsNoPlaceIsRefusedRatherThanUncounted)
{
    // A wrong password at every room the bot can hold, at 10 s: windows
    // until 610 s.
    Steps steps;
    for (std::uint32_t i = 0; i < max_conferences + max_channels; ++i) {
        const Room room = i < max_conferences ? group(i) : channel(i - max_conferences);
        steps.push_back({1000 + i, room, 10, Try::wrong});
    }
    run_steps(steps + Steps{
        {'a', group(max_conferences), 20, Try::refused_rooms_full, 10, true},
        {'a', channel(max_channels), 21, Try::refused_rooms_full, 10, false},
        {'a', group(0), 21, Try::wrong},                    // a room with a place still counts
        {'a', group(max_conferences), 610, Try::wrong},     // the windows are over
    });
}

}  // namespace
