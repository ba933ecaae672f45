/*
 * Holds the flood guard's pending silences in one static table, searched linearly by key or by
 * current peer ID. add_silence reuses a peer's entry, else takes a free slot, else evicts the one
 * due earliest.
 */
#include "groups/silences.hpp"

#include <array>
#include <cstring>

#include "limits.hpp"

namespace zorvik {

namespace {

std::array<Silence, silence_slots> silences{};

}  // namespace

bool add_silence(std::uint32_t channel, std::uint32_t peer_id, const std::uint8_t *key, std::uint64_t until)
{
    // An entry with the same key is overwritten, waiting or not: its time, peer ID and waiting
    // flag all start over.
    Silence *slot = find_silence_by_key(channel, key);
    bool dropped = false;
    if (slot == nullptr) {
        Silence *first_due = &silences[0];
        for (Silence &each : silences) {
            if (!each.used) {
                slot = &each;
                break;
            }
            // `first_due` is the earliest `until` among the used slots seen so far; it is used
            // only when the scan met no free slot, and then it covers the whole table.
            if (each.until < first_due->until) {
                first_due = &each;
            }
        }
        if (slot == nullptr) {
            slot = first_due;
            dropped = true;
        }
    }
    *slot = Silence{true, false, channel, peer_id, until, {}};
    std::memcpy(slot->key, key, public_key_size);
    return dropped;
}

Silence *next_due_silence(std::uint64_t now)
{
    for (Silence &each : silences) {
        // Returns the first due silence in table order, not the earliest one.
        if (each.used && !each.waiting && now >= each.until) {
            return &each;
        }
    }
    return nullptr;
}

Silence *find_silence_by_key(std::uint32_t channel, const std::uint8_t *key)
{
    for (Silence &each : silences) {
        if (each.used && each.channel == channel && std::memcmp(each.key, key, public_key_size) == 0) {
            return &each;
        }
    }
    return nullptr;
}

Silence *find_silence_by_peer(std::uint32_t channel, std::uint32_t peer_id)
{
    for (Silence &each : silences) {
        // Waiting silences are skipped: their peer is away, and the stored peer ID dates from
        // before he left.
        if (each.used && !each.waiting && each.channel == channel && each.peer_id == peer_id) {
            return &each;
        }
    }
    return nullptr;
}

void drop_silence(Silence &silence)
{
    silence.used = false;
}

void forget_channel_silences(std::uint32_t channel)
{
    for (Silence &each : silences) {
        // Clears by channel alone, unused slots included.
        if (each.channel == channel) {
            each.used = false;
        }
    }
}

void reset_silences()
{
    silences = {};
}

}  // namespace zorvik
