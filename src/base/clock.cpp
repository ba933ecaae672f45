/*
 * Reads CLOCK_MONOTONIC in whole seconds or in milliseconds.
 */
#include "base/clock.hpp"

#include <ctime>

namespace zorvik {

std::uint64_t monotonic_seconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec);
}

std::uint64_t monotonic_milliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Example: 2 s and 999999999 ns give 2999, because the part below a millisecond is dropped.
    return static_cast<std::uint64_t>(now.tv_sec) * 1000 + static_cast<std::uint64_t>(now.tv_nsec) / 1000000;
}

}  // namespace zorvik
