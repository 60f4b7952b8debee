#pragma once
// The frame loop and the rate updater read time and sleep through this seam,
// so tests can drive them with a clock of their own.

#include <cstdint>

namespace Tiravo {

class Clock {
public:
    virtual ~Clock() = default;
    // Whole milliseconds of the system clock.
    virtual int64_t nowMs() = 0;
    virtual void sleepMs(int64_t ms) = 0;
};

// The clock in use; the system clock unless a test installed another.
Clock& clock();

// Installs a clock (null restores the system clock); returns the previous one.
Clock* setClock(Clock* clock);

}  // namespace Tiravo
