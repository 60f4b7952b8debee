#pragma once
// When the LCD connection counts as lost, and when a resume from sleep asks
// for it to be taken anew: decisions only, on times the caller reads.

#include <cstdint>
#include <utility>

namespace Tiravo {

// Whether interval has passed since last; a clock that went back counts as
// passed, so that it does not put the next turn off by the step.
inline bool intervalPassed(int64_t nowMs, int64_t lastMs, int64_t intervalMs) {
    return nowMs - lastMs >= intervalMs || nowMs < lastMs;
}

// The keyboard's software may go away (an update, a crash, a restart) and
// the SDK then takes pictures into nothing: the connection is asked about
// every checkIntervalMs, and pictures refused in a row count as a loss too.
class LinkWatch {
public:
    static constexpr int64_t checkIntervalMs = 500;
    static constexpr int refusalsForLoss = 3;

    // A connection made at this time; the first check comes one interval on.
    void start(int64_t nowMs) {
        lastCheckMs = nowMs;
        refusals = 0;
    }
    // Whether to ask now; a check that falls due counts as made.
    bool checkDue(int64_t nowMs) {
        if (!intervalPassed(nowMs, lastCheckMs, checkIntervalMs)) return false;
        lastCheckMs = nowMs;
        return true;
    }
    // One picture's answer; true when it completes a loss.
    bool pictureAnswered(bool accepted) {
        refusals = accepted ? 0 : refusals + 1;
        return refusals >= refusalsForLoss;
    }

private:
    int64_t lastCheckMs = 0;
    int refusals = 0;
};

// Windows broadcasts up to two messages per resume (the automatic one, and
// one more when the user comes back), minutes apart perhaps: only the first
// after a suspend counts.
class ResumeLatch {
public:
    void suspending() { armed = true; }
    // True for the first resume broadcast since the last suspend.
    bool resumed() { return std::exchange(armed, false); }

private:
    bool armed = true;
};

}  // namespace Tiravo
