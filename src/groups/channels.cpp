#include "groups/channels.hpp"

#include <array>
#include <cstdio>

#include "base/log_text.hpp"
#include "base/text.hpp"
#include "base/tox_id.hpp"

namespace zorvik {

namespace {

// A peer followed in one of the bot's channels, with his flood-guard
// bucket: `credit` in thousandths of a message, refilled since
// `refilled_ms`.
struct ChannelPeer {
    std::uint32_t id;
    std::uint32_t credit;
    std::uint64_t refilled_ms;
};

struct PeerList {
    std::array<ChannelPeer, channel_peer_slots> peers;
    std::size_t count;
};

constexpr std::uint32_t credit_per_message = 1000;
constexpr std::uint32_t full_credit = flood_burst_messages * credit_per_message;

// Peers per channel number. Numbers at and above max_channels are not
// followed: the bot founds a channel only below the cap, and the library
// gives it the lowest free number.
std::array<PeerList, max_channels> peer_lists{};
std::array<std::uint32_t, max_channels> serials{};

ChannelPeer *find_peer(std::uint32_t number, std::uint32_t peer_id)
{
    if (number >= max_channels) {
        return nullptr;
    }
    PeerList &list = peer_lists[number];
    for (std::size_t i = 0; i < list.count; ++i) {
        if (list.peers[i].id == peer_id) {
            return &list.peers[i];
        }
    }
    return nullptr;
}

}  // namespace

bool channel_exists(const Tox *tox, std::uint32_t number)
{
    Tox_Err_Group_State_Query error = TOX_ERR_GROUP_STATE_QUERY_OK;
    tox_group_get_privacy_state(tox, number, &error);
    return error == TOX_ERR_GROUP_STATE_QUERY_OK;
}

bool read_channel_number(const Tox *tox, const char *text, std::uint32_t *number)
{
    std::int32_t n = 0;
    if (text[0] != '#' || !parse_group_number(text + 1, &n) || n < 0 ||
        !channel_exists(tox, static_cast<std::uint32_t>(n))) {
        return false;
    }
    *number = static_cast<std::uint32_t>(n);
    return true;
}

bool founds_channel(const Tox *tox, std::uint32_t number)
{
    Tox_Err_Group_Self_Query error = TOX_ERR_GROUP_SELF_QUERY_OK;
    const Tox_Group_Role role = tox_group_self_get_role(tox, number, &error);
    return error == TOX_ERR_GROUP_SELF_QUERY_OK && role == TOX_GROUP_ROLE_FOUNDER;
}

bool channel_peer_key(const Tox *tox, std::uint32_t number, std::uint32_t peer_id,
                      std::uint8_t (&key)[TOX_GROUP_PEER_PUBLIC_KEY_SIZE])
{
    return tox_group_peer_get_public_key(tox, number, peer_id, key, nullptr);
}

bool channel_peer_name(const Tox *tox, std::uint32_t number, std::uint32_t peer_id, PeerName &name)
{
    // Fetched only when its size fits: the library writes it whole.
    name[0] = '\0';
    const std::size_t size = tox_group_peer_get_name_size(tox, number, peer_id, nullptr);
    if (size >= sizeof name ||
        !tox_group_peer_get_name(tox, number, peer_id, reinterpret_cast<std::uint8_t *>(name), nullptr)) {
        name[0] = '\0';
        return false;
    }
    name[size] = '\0';
    return true;
}

void channel_peer_label(const Tox *tox, std::uint32_t number, std::uint32_t peer_id, PeerLabel &label)
{
    PeerName name;
    channel_peer_name(tox, number, peer_id, name);
    make_log_safe(name);
    std::uint8_t key[TOX_GROUP_PEER_PUBLIC_KEY_SIZE] = {};
    char key_text[2 * sizeof key + 1] = "????????";
    if (channel_peer_key(tox, number, peer_id, key)) {
        format_public_key(key, key_text);
    }
    // The name is at most 128 bytes, so the label fits.
    std::snprintf(label, sizeof label, "%s (%.8s)", name, key_text);
}

std::size_t list_channels(const Tox *tox, std::uint32_t *numbers, std::size_t capacity)
{
    // The library reports how many it holds but not which numbers: probe
    // from 0. Numbers are handed out lowest free first, so the highest is
    // below the most channels ever held at once, which is bounded by the
    // channels loaded at start plus max_channels.
    const std::uint32_t held = tox_group_get_number_groups(tox);
    const std::uint64_t last_probe = static_cast<std::uint64_t>(held) + max_channels;
    std::size_t found = 0;
    std::uint32_t seen = 0;
    for (std::uint64_t number = 0; seen < held && number < last_probe; ++number) {
        if (!channel_exists(tox, static_cast<std::uint32_t>(number))) {
            continue;
        }
        ++seen;
        if (found < capacity) {
            numbers[found++] = static_cast<std::uint32_t>(number);
        }
    }
    return found;
}

std::uint32_t channel_member_places(const Tox *tox)
{
    std::uint32_t numbers[max_channels];
    const std::size_t count = list_channels(tox, numbers, max_channels);
    std::uint32_t places = 0;
    for (std::size_t i = 0; i < count; ++i) {
        places += tox_group_get_peer_limit(tox, numbers[i], nullptr);
    }
    return places;
}

std::uint32_t channel_peers_seen(std::uint32_t number)
{
    return number < max_channels ? static_cast<std::uint32_t>(peer_lists[number].count) : 0;
}

std::size_t channel_peer_ids(std::uint32_t number, std::uint32_t *ids, std::size_t capacity)
{
    if (number >= max_channels) {
        return 0;
    }
    const PeerList &list = peer_lists[number];
    std::size_t written = 0;
    for (; written < list.count && written < capacity; ++written) {
        ids[written] = list.peers[written].id;
    }
    return written;
}

void note_channel_peer_joined(std::uint32_t number, std::uint32_t peer_id)
{
    if (number >= max_channels || find_peer(number, peer_id) != nullptr) {
        return;
    }
    PeerList &list = peer_lists[number];
    if (list.count < list.peers.size()) {
        list.peers[list.count++] = ChannelPeer{peer_id, full_credit, 0};
    }
}

void note_channel_peer_left(std::uint32_t number, std::uint32_t peer_id)
{
    ChannelPeer *peer = find_peer(number, peer_id);
    if (peer != nullptr) {
        PeerList &list = peer_lists[number];
        *peer = list.peers[--list.count];
    }
}

void forget_channel_peers(std::uint32_t number)
{
    if (number < max_channels) {
        peer_lists[number].count = 0;
        ++serials[number];
    }
}

bool channel_peer_floods(std::uint32_t number, std::uint32_t peer_id, std::uint64_t now_ms)
{
    ChannelPeer *peer = find_peer(number, peer_id);
    if (peer == nullptr) {
        return false;
    }
    // Refilled in whole steps of credit, so no time is lost to rounding
    // whatever the spacing of the messages.
    const std::uint64_t elapsed = now_ms > peer->refilled_ms ? now_ms - peer->refilled_ms : 0;
    const std::uint64_t missing = full_credit - peer->credit;
    const std::uint64_t refill = elapsed * credit_per_message / flood_refill_ms;
    if (refill >= missing) {
        peer->credit = full_credit;
        peer->refilled_ms = now_ms;
    } else {
        peer->credit += static_cast<std::uint32_t>(refill);  // below full_credit
        peer->refilled_ms += refill * flood_refill_ms / credit_per_message;
    }
    if (peer->credit < credit_per_message) {
        peer->credit = full_credit;
        peer->refilled_ms = now_ms;
        return true;
    }
    peer->credit -= credit_per_message;
    return false;
}

std::uint32_t channel_serial(std::uint32_t number)
{
    return number < max_channels ? serials[number] : 0;
}

}  // namespace zorvik
