// The conferences the library holds for the bot, as a whole: the cap on how
// many it may hold, the sweep of registered conferences where the bot is
// alone, and leaving all of them (at start and at shutdown).
#pragma once

#include <cstdint>

#include <tox/tox.h>

#include "groups/registry.hpp"

namespace zorvik {

// True when the library holds max_conferences or more conferences.
bool at_conference_cap(const Tox *tox);

// Leaves every registered conference with fewer than two peers (or whose
// peer count cannot be read), logging "Deleting empty group %i" on standard
// error and removing its registry slot. Conferences the registry does not
// hold are never touched.
void sweep_empty_groups(Tox *tox);

// Deletes every conference in the library's chat list; errors are ignored.
// The registry is not touched.
void delete_all_conferences(Tox *tox);

}  // namespace zorvik
