#pragma once
// The frame loop and the rate updater read time and sleep through this seam,
// so tests can drive them with a clock of their own.

#include <cstdint>

namespace Tiravo {

class Clock {
public:
    virtual ~Clock() = default;
    // Whole milliseconds of a steady clock. Setting the wall clock does not
    // move it, so pacing survives the user or a time server changing the time.
    virtual int64_t nowMs() = 0;
    virtual void sleepMs(int64_t ms) = 0;
    // Seconds since 1970 (UTC) of the wall clock, for what shows the time of day.
    virtual int64_t wallSeconds();
};

// The clock in use; the system clock unless a test installed another.
Clock& clock();

// Installs a clock (null restores the system clock); returns the previous one.
Clock* setClock(Clock* clock);

}  // namespace Tiravo
