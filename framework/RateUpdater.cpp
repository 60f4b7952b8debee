#include "RateUpdater.h"

#include "Clock.h"

namespace Tiravo {

void RateUpdater::tick() {
    int64_t now = clock().nowMs();
    if (lastRun != -1 && interval > 0) {
        if (now < lastRun) {
            // The clock stepped back: start the cadence afresh rather than
            // wait for it to come round to the old schedule.
            lastRun = now;
        } else if (now - lastRun > maxOwed * interval) {
            // A long pause (sleep, a modal box) counts as one of maxOwed
            // intervals ending now, instead of owing every interval it lasted.
            lastRun = now - maxOwed * interval;
        }
    }
    if (now - lastRun < interval) return;
    lastRun = lastRun == -1 ? now : lastRun + interval;
    ++cycleCount;
    onUpdate();
}

}  // namespace Tiravo
