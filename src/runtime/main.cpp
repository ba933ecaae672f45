// zorvik: a Tox chat bot daemon. Start up, run the loop, shut down.
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <malloc.h>

#include "bot_state.hpp"
#include "groups/conferences.hpp"
#include "runtime/bootstrap.hpp"
#include "runtime/main_loop.hpp"
#include "runtime/startup.hpp"

int main()
{
    // glibc maps blocks of 128 KiB and more and unmaps them when freed, but
    // each such free raises the threshold to the block's size, after which
    // the library's big blocks (a channel member's connection, a stranger's
    // buffers) come from the heap and stay resident. Fixed at 128 KiB, 100
    // channel members cost the bot 0.6 MiB instead of 20 MiB and 500
    // strangers who came and went 73-86 MiB instead of 117-146
    // (docs/performance.md, "The allocator setting").
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    using namespace zorvik;
    // Standard output is usually a pipe or the journal: every log line must
    // leave the process when it is written.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    install_process_settings();
    Tox *tox = create_tox_instance();
    // Conferences are part of the library's save data, but the registry
    // starts empty: conferences restored after a crash or kill could never
    // be invited to or swept, and would pile up from one start to the next.
    // Leave them, as an orderly shutdown would have.
    delete_all_conferences(tox);
    register_event_handlers(tox);
    apply_profile_defaults(tox);
    reset_bot_state(static_cast<std::uint64_t>(std::time(nullptr)));
    print_banner(tox);
    bootstrap_from_table(tox);

    run_main_loop(tox);
    shut_down(tox);
    return 0;
}
