#include "groups/flood_guard.hpp"

#include <cstdio>
#include <cstring>

#include "groups/channels.hpp"
#include "groups/silences.hpp"
#include "limits.hpp"

namespace zorvik {

namespace {

std::uint64_t log_minute = 0;
std::uint32_t log_lines = 0;

// True when a guard line may be written in the minute of `now` (monotonic
// seconds); the first line past the count says the rest goes unlogged.
bool guard_log_allowed(std::uint64_t now)
{
    if (now / 60 != log_minute) {
        log_minute = now / 60;
        log_lines = 0;
    }
    if (log_lines < guard_lines_per_minute) {
        ++log_lines;
        return true;
    }
    if (log_lines == guard_lines_per_minute) {
        ++log_lines;
        std::printf("Flood guard: more than %u lines this minute, the rest not logged\n",
                    static_cast<unsigned>(guard_lines_per_minute));
    }
    return false;
}

// Sets a silenced peer back to user, if he still is an observer.
void lift(Tox *tox, std::uint32_t number, std::uint32_t peer_id, std::uint64_t now)
{
    if (tox_group_peer_get_role(tox, number, peer_id, nullptr) != TOX_GROUP_ROLE_OBSERVER) {
        return;
    }
    Tox_Err_Group_Set_Role error = TOX_ERR_GROUP_SET_ROLE_OK;
    tox_group_set_role(tox, number, peer_id, TOX_GROUP_ROLE_USER, &error);
    if (!guard_log_allowed(now)) {
        return;
    }
    PeerLabel label;
    channel_peer_label(tox, number, peer_id, label);
    if (error == TOX_ERR_GROUP_SET_ROLE_OK) {
        std::printf("Lifted the silence of %s in channel #%u\n", label, static_cast<unsigned>(number));
    } else {
        std::fprintf(stderr, "Failed to lift the silence of %s in channel #%u (error %d)\n", label,
                     static_cast<unsigned>(number), static_cast<int>(error));
    }
}

}  // namespace

void guard_channel_message(Tox *tox, std::uint32_t number, std::uint32_t peer_id, std::uint64_t now_ms)
{
    // Moderators and the founder are not counted, observers cannot send,
    // and outside its own channels the bot has no right to silence.
    Tox_Err_Group_Peer_Query query = TOX_ERR_GROUP_PEER_QUERY_OK;
    if (tox_group_peer_get_role(tox, number, peer_id, &query) != TOX_GROUP_ROLE_USER ||
        query != TOX_ERR_GROUP_PEER_QUERY_OK || !founds_channel(tox, number) ||
        !channel_peer_floods(number, peer_id, now_ms)) {
        return;
    }
    const std::uint64_t now = now_ms / 1000;
    Tox_Err_Group_Set_Role error = TOX_ERR_GROUP_SET_ROLE_OK;
    tox_group_set_role(tox, number, peer_id, TOX_GROUP_ROLE_OBSERVER, &error);
    std::uint8_t key[TOX_GROUP_PEER_PUBLIC_KEY_SIZE] = {};
    const bool silenced = error == TOX_ERR_GROUP_SET_ROLE_OK;
    const bool dropped = silenced && channel_peer_key(tox, number, peer_id, key) &&
                         add_silence(number, peer_id, key, now + flood_silence_seconds);
    // The library holds some 30 observers per channel (measured) and then
    // refuses another: a flood from more peers than that is kicked instead.
    // The label is read before the kick takes the peer away.
    PeerLabel label;
    const bool logged = guard_log_allowed(now);
    if (logged) {
        channel_peer_label(tox, number, peer_id, label);
    }
    Tox_Err_Group_Kick_Peer kick_error = TOX_ERR_GROUP_KICK_PEER_OK;
    if (error == TOX_ERR_GROUP_SET_ROLE_FAIL_ACTION) {
        tox_group_kick_peer(tox, number, peer_id, &kick_error);
        if (kick_error == TOX_ERR_GROUP_KICK_PEER_OK) {
            // The library reports no exit for a peer the bot kicks itself.
            note_channel_peer_left(number, peer_id);
        }
    }
    if (!logged) {
        return;
    }
    if (!silenced && error == TOX_ERR_GROUP_SET_ROLE_FAIL_ACTION && kick_error == TOX_ERR_GROUP_KICK_PEER_OK) {
        std::printf("Kicked %s from channel #%u: more than %u messages at once, and the channel has as many "
                    "observers as the library allows\n",
                    label, static_cast<unsigned>(number), static_cast<unsigned>(flood_burst_messages));
        return;
    }
    if (!silenced) {
        std::fprintf(stderr, "Failed to silence %s in channel #%u (error %d)\n", label,
                     static_cast<unsigned>(number), static_cast<int>(error));
        return;
    }
    std::printf("Silenced %s in channel #%u for %u min: more than %u messages at once%s\n", label,
                static_cast<unsigned>(number), static_cast<unsigned>(flood_silence_seconds / 60),
                static_cast<unsigned>(flood_burst_messages),
                dropped ? " (the oldest silence stays until a moderator lifts it)" : "");
}

void note_guarded_peer_joined(Tox *tox, std::uint32_t number, std::uint32_t peer_id, std::uint64_t now)
{
    std::uint8_t key[TOX_GROUP_PEER_PUBLIC_KEY_SIZE] = {};
    if (!channel_peer_key(tox, number, peer_id, key)) {
        return;
    }
    Silence *silence = find_silence_by_key(number, key);
    if (silence == nullptr) {
        return;
    }
    if (now >= silence->until) {
        drop_silence(*silence);
        lift(tox, number, peer_id, now);
        return;
    }
    silence->peer_id = peer_id;
    silence->waiting = false;
}

void note_channel_moderation(const Tox *tox, std::uint32_t number, std::uint32_t source_peer_id,
                             std::uint32_t target_peer_id)
{
    // The library also reports lists brought up to date while syncing, with
    // a source that is no peer: those leave the silence to the bot.
    Tox_Err_Group_Peer_Query query = TOX_ERR_GROUP_PEER_QUERY_OK;
    tox_group_peer_get_role(tox, number, source_peer_id, &query);
    if (query != TOX_ERR_GROUP_PEER_QUERY_OK || source_peer_id == tox_group_self_get_peer_id(tox, number, nullptr)) {
        return;
    }
    Silence *silence = find_silence_by_peer(number, target_peer_id);
    if (silence != nullptr) {
        drop_silence(*silence);
    }
}

void lift_due_silences(Tox *tox, std::uint64_t now)
{
    // Each round drops a silence or marks it waiting, so the loop ends
    // within silence_slots rounds.
    for (Silence *silence = next_due_silence(now); silence != nullptr; silence = next_due_silence(now)) {
        std::uint8_t key[TOX_GROUP_PEER_PUBLIC_KEY_SIZE] = {};
        const bool present = channel_peer_key(tox, silence->channel, silence->peer_id, key) &&
                             std::memcmp(key, silence->key, sizeof key) == 0;
        if (!present) {
            silence->waiting = true;  // lifted when he is back
            continue;
        }
        const std::uint32_t number = silence->channel;
        const std::uint32_t peer_id = silence->peer_id;
        drop_silence(*silence);
        lift(tox, number, peer_id, now);
    }
}

void reset_flood_guard()
{
    log_minute = 0;
    log_lines = 0;
    reset_silences();
}

}  // namespace zorvik
