/*
 * Issues and checks one-time moderator codes from two fixed tables: `codes` holds each live code
 * with its channel, master key and expiry, and `tries` holds per-peer-key counts of wrong codes.
 * issue_moderator_code picks a slot and fills it from getrandom. read_code_shape and
 * channel_has_codes let the caller decide whether a message is a code at all. check_moderator_code
 * then spends a matching code or counts a miss against the peer. Expired entries are never swept;
 * they count as free once `now` passes their time.
 */
#include "groups/moderator_codes.hpp"

#include <array>
#include <cstring>
#include <strings.h>

#include <sys/random.h>

#include "limits.hpp"

namespace zorvik {

namespace {

// Letters and digits that cannot be taken for one another (no 0 or 1).
constexpr char code_alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ23456789";
constexpr std::size_t alphabet_size = sizeof code_alphabet - 1;  // 34

struct CodeSlot {
    bool used;
    std::uint32_t channel;
    std::uint64_t expires;
    std::uint8_t master_key[public_key_size];
    ModeratorCode code;
};

struct TrySlot {
    bool used;
    std::uint32_t channel;
    std::uint32_t wrong;
    std::uint64_t since;
    std::uint8_t peer_key[public_key_size];
};

std::array<CodeSlot, moderator_code_slots> codes{};
std::array<TrySlot, code_try_slots> tries{};

// A code is live strictly before `expires`: at now == expires it already counts as free.
bool live(const CodeSlot &slot, std::uint64_t now)
{
    return slot.used && now < slot.expires;
}

bool in_alphabet(char c)
{
    // The '\0' test is needed because strchr also finds the string's own terminator.
    return c != '\0' && std::strchr(code_alphabet, c) != nullptr;
}

char to_upper(char c)
{
    // ASCII only, whatever the locale; bytes outside a to z pass unchanged and in_alphabet then
    // rejects any that are not digits 2 to 9 or capitals.
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Fills `code` with random characters of the alphabet; false when the
// system gives no random bytes. Bytes of 238 and above are drawn again, so
// every character is equally likely (238 = 7 * 34).
bool random_code(ModeratorCode &code)
{
    std::size_t filled = 0;
    // At most 16 draws of 32 bytes, so the code fails only when fewer than 8 of those 512 bytes
    // fall below 238.
    for (int round = 0; round < 16 && filled < moderator_code_length; ++round) {
        std::uint8_t bytes[32];
        if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
            return false;
        }
        for (std::size_t i = 0; i < sizeof bytes && filled < moderator_code_length; ++i) {
            if (bytes[i] < 7 * alphabet_size) {
                // Example: byte 100 gives 100 % 34 = 32, the character '8'; byte 240 is skipped.
                code[filled++] = code_alphabet[bytes[i] % alphabet_size];
            }
        }
    }
    code[moderator_code_length] = '\0';
    return filled == moderator_code_length;
}

TrySlot *find_tries(std::uint32_t number, const std::uint8_t *peer_key)
{
    for (TrySlot &slot : tries) {
        if (slot.used && slot.channel == number && std::memcmp(slot.peer_key, peer_key, public_key_size) == 0) {
            return &slot;
        }
    }
    return nullptr;
}

// A slot for a new peer's tries: a free one, else the one whose count is
// oldest.
TrySlot &free_tries(std::uint64_t now)
{
    TrySlot *oldest = &tries[0];
    for (TrySlot &slot : tries) {
        // A slot whose window has run out is as good as free; the first such slot in table order
        // is taken.
        if (!slot.used || now >= slot.since + moderator_code_seconds) {
            return slot;
        }
        if (slot.since < oldest->since) {
            oldest = &slot;
        }
    }
    // Every slot is live: the peer whose count began first loses it, and with it any lock it held.
    return *oldest;
}

}  // namespace

CodeIssue issue_moderator_code(const std::uint8_t *master_key, std::uint32_t number, std::uint64_t now,
                               ModeratorCode &code)
{
    CodeSlot *slot = nullptr;
    std::size_t held = 0;
    // One pass finds the master's live code for this channel, to be overwritten in place, and
    // counts his live codes for other channels. Example: holding codes for channels 1, 2 and 3, a
    // request for 2 replaces that code, while one for 4 is master_full.
    for (CodeSlot &each : codes) {
        if (!live(each, now) || std::memcmp(each.master_key, master_key, public_key_size) != 0) {
            continue;
        }
        if (each.channel == number) {
            slot = &each;  // replaced
        } else {
            ++held;
        }
    }
    if (slot == nullptr && held >= codes_per_master) {
        return CodeIssue::master_full;
    }
    for (std::size_t i = 0; slot == nullptr && i < codes.size(); ++i) {
        if (!live(codes[i], now)) {
            slot = &codes[i];
        }
    }
    if (slot == nullptr) {
        return CodeIssue::table_full;
    }
    // Randomness is drawn only after a slot is chosen, and the slot is left as it was on failure,
    // so an earlier code for this channel stays valid.
    if (!random_code(code)) {
        return CodeIssue::no_randomness;
    }
    slot->used = true;
    slot->channel = number;
    slot->expires = now + moderator_code_seconds;
    std::memcpy(slot->master_key, master_key, public_key_size);
    std::memcpy(slot->code, code, sizeof code);
    return CodeIssue::issued;
}

bool read_code_shape(const std::uint8_t *message, std::size_t length, ModeratorCode &code)
{
    std::size_t from = 0;
    // Leading blanks are only spaces and tabs, trailing ones also CR and LF; the trailing loop
    // stops at `from`, so length - from cannot wrap.
    while (from < length && (message[from] == ' ' || message[from] == '\t')) {
        ++from;
    }
    while (length > from && (message[length - 1] == ' ' || message[length - 1] == '\t' ||
                             message[length - 1] == '\n' || message[length - 1] == '\r')) {
        --length;
    }
    // The prefix is tried only when exactly 13 characters remain, and matched in either case.
    // Example: "  Code ab3k9zq7\r\n" trims to 13 characters, drops the prefix and yields
    // "AB3K9ZQ7".
    if (length - from == moderator_code_length + 5 && strncasecmp(reinterpret_cast<const char *>(message + from),
                                                                  "code ", 5) == 0) {
        from += 5;
    }
    if (length - from != moderator_code_length) {
        return false;
    }
    for (std::size_t i = 0; i < moderator_code_length; ++i) {
        const char c = to_upper(static_cast<char>(message[from + i]));
        if (!in_alphabet(c)) {
            return false;
        }
        code[i] = c;
    }
    code[moderator_code_length] = '\0';
    return true;
}

bool channel_has_codes(std::uint32_t number, std::uint64_t now)
{
    for (const CodeSlot &slot : codes) {
        if (live(slot, now) && slot.channel == number) {
            return true;
        }
    }
    return false;
}

CodeCheck check_moderator_code(std::uint32_t number, const std::uint8_t *peer_key, const ModeratorCode &code,
                               std::uint64_t now, std::uint8_t (&master_key)[public_key_size])
{
    TrySlot *peer = find_tries(number, peer_key);
    // A count older than moderator_code_seconds is dropped first, so a locked peer is checked
    // again once his window has passed.
    if (peer != nullptr && now >= peer->since + moderator_code_seconds) {
        peer->used = false;  // his count has run out
        peer = nullptr;
    }
    // The lock comes before the comparison: a locked peer is not checked even with the right code.
    // Example: after five wrong codes from one key, any sixth is not_checked until since + 600.
    if (peer != nullptr && peer->wrong >= wrong_codes_allowed) {
        return CodeCheck::not_checked;
    }
    for (CodeSlot &slot : codes) {
        if (live(slot, now) && slot.channel == number &&
            std::memcmp(slot.code, code, moderator_code_length) == 0) {
            std::memcpy(master_key, slot.master_key, public_key_size);
            // Freeing the slot spends the code: anyone saying it again is counted as wrong.
            slot.used = false;
            return CodeCheck::redeemed;
        }
    }
    // A first wrong code opens the peer's window at `now`; later misses do not move it.
    if (peer == nullptr) {
        peer = &free_tries(now);
        *peer = TrySlot{true, number, 0, now, {}};
        std::memcpy(peer->peer_key, peer_key, public_key_size);
    }
    ++peer->wrong;
    return CodeCheck::wrong;
}

void forget_channel_codes(std::uint32_t number)
{
    for (CodeSlot &slot : codes) {
        if (slot.channel == number) {
            slot.used = false;
        }
    }
    for (TrySlot &slot : tries) {
        if (slot.channel == number) {
            slot.used = false;
        }
    }
}

void reset_moderator_codes()
{
    // Value-initialisation zeroes both tables, the same as their start-up state.
    codes = {};
    tries = {};
}

}  // namespace zorvik
