#pragma once

#include <cstdint>

namespace Tiravo {

// Base for work that runs at a fixed interval while driven from a faster loop.
class RateUpdater {
public:
    explicit RateUpdater(int64_t intervalMs) : interval(intervalMs) {}
    virtual ~RateUpdater() = default;

    // Runs onUpdate when the interval has passed. The schedule advances by
    // whole intervals, so after a pause each tick runs until it has caught up;
    // a pause longer than maxOwed intervals is caught up as one of maxOwed
    // intervals ending at the present, and the cadence goes on from there.
    void tick();
    // The next tick runs onUpdate at once, and the cadence counts from there:
    // after a rest nothing is owed.
    void restart() { lastRun = -1; }
    // How many times onUpdate has run: a reader that keeps the count it saw
    // knows when new results came, whoever ticks.
    uint64_t cycles() const { return cycleCount; }

    static constexpr int64_t maxOwed = 10;

protected:
    virtual void onUpdate() = 0;

private:
    int64_t interval;
    int64_t lastRun = -1;  // never run
    uint64_t cycleCount = 0;
};

}  // namespace Tiravo
