#include "RateUpdater.h"

#include "Clock.h"

namespace Tiravo {

void RateUpdater::tick() {
    int64_t now = clock().nowMs();
    if (now - lastRun < interval) return;
    lastRun = lastRun == -1 ? now : lastRun + interval;
    onUpdate();
}

}  // namespace Tiravo
