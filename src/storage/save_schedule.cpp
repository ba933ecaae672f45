/*
 * Turns many save requests into one write: request_save only sets a flag, and save_if_due writes
 * once the flag is set and save_coalesce_seconds have passed since its last attempt.
 */
#include "storage/save_schedule.hpp"

#include "limits.hpp"
#include "storage/save_data.hpp"

namespace zorvik {

namespace {

bool pending = false;
// Until a first save, a request is written at once, whatever the value of now.
bool has_saved = false;
std::uint64_t last_save = 0;

}  // namespace

void request_save()
{
    pending = true;
}

bool save_pending()
{
    return pending;
}

bool save_if_due(const Tox *tox, std::uint64_t now)
{
    if (!pending || (has_saved && now < last_save + save_coalesce_seconds)) {
        return false;
    }
    has_saved = true;
    last_save = now;
    pending = save_data(tox, save_path) != 0;
    return true;
}

void reset_save_schedule()
{
    pending = false;
    has_saved = false;
    last_save = 0;
}

}  // namespace zorvik
