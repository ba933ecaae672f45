/*
 * Runs the bot until an interrupt sets stop_requested, then shuts it down. Each pass runs
 * whichever periodic jobs are due, lets the library process its events, writes a pending save, and
 * sleeps for as long as the library asks. Each JobSchedule records whether and when its job last
 * ran, in monotonic seconds.
 */
#include "runtime/main_loop.hpp"

#include <unistd.h>

#include "base/clock.hpp"
#include "bot_state.hpp"
#include "groups/conferences.hpp"
#if ZORVIK_CHANNELS
#include "groups/flood_guard.hpp"
#endif
#include "groups/registry.hpp"
#include "runtime/maintenance.hpp"
#include "storage/save_data.hpp"
#include "storage/save_schedule.hpp"

namespace zorvik {

bool interval_elapsed(std::uint64_t last, std::uint64_t now, std::uint64_t interval)
{
    // A job last run at 100 s with an interval of 3600 s is due again from 3700 s on.
    return now >= last + interval;
}

bool job_due(JobSchedule &job, std::uint64_t now, std::uint64_t interval)
{
    if (job.has_run && !interval_elapsed(job.last_run, now, interval)) {
        return false;
    }
    // The next interval counts from this pass, not from when the job fell due.
    job = JobSchedule{true, now};
    return true;
}

void run_main_loop(Tox *tox)
{
    // Both jobs run in the first pass, purge first, then hourly. (Friends'
    // ages stay on the wall clock: the library keeps last-online times so.)
    JobSchedule purge{};
    JobSchedule sweep{};
#if ZORVIK_CHANNELS
    JobSchedule lifts{};
#endif
    while (bot_state.stop_requested == 0) {
        const std::uint64_t now = monotonic_seconds();
        if (job_due(purge, now, maintenance_interval_seconds)) {
            remove_stale_friends(tox);
        }
        if (job_due(sweep, now, maintenance_interval_seconds)) {
            sweep_empty_groups(tox);
        }
        tox_iterate(tox, nullptr);
        // The clock is read again because the event handlers may have asked for a save.
        save_if_due(tox, monotonic_seconds());
#if ZORVIK_CHANNELS
        if (job_due(lifts, now, 1)) {
            lift_due_silences(tox, now);
        }
#endif
        // The library gives its interval in milliseconds, and usleep takes microseconds.
        usleep(tox_iteration_interval(tox) * 1000);
    }
}

void shut_down(Tox *tox)
{
    // The conferences are left before the save, so that the save data holds none of them.
    if (tox_conference_get_chatlist_size(tox) != 0) {
        registry_clear();
        delete_all_conferences(tox);
    }
    save_data(tox, save_path);
    release_save_buffer();
    tox_kill(tox);
}

}  // namespace zorvik
