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

// Windows broadcasts up to two messages per resume: the automatic one, on
// every resume, and one more when the user comes back, minutes later perhaps.
// A program may hear either twice (the broadcast and its registration), and
// may miss the suspend before it, above all on Modern Standby machines. So:
// an automatic resume counts unless one counted just before; the user's
// counts only when no automatic resume came since the last suspend (it is
// the same resume's second message) and none counted just before. A suspend,
// when heard, starts afresh.
class ResumeLatch {
public:
    // The same resume heard twice comes within this.
    static constexpr int64_t echoMs = 5000;

    void suspending() {
        automaticSinceSuspend = false;
        countedSinceSuspend = false;
    }
    // True when this resume broadcast asks for the LCD to be taken anew.
    bool resumed(bool automatic, int64_t nowMs) {
        bool echo = countedSinceSuspend && !intervalPassed(nowMs, lastCountedMs, echoMs);
        bool counts = !echo && (automatic || !automaticSinceSuspend);
        if (automatic) automaticSinceSuspend = true;
        if (counts) {
            countedSinceSuspend = true;
            lastCountedMs = nowMs;
        }
        return counts;
    }

private:
    bool automaticSinceSuspend = false;
    bool countedSinceSuspend = false;
    int64_t lastCountedMs = 0;
};

// Whether the pages rest because the displays are off (or the session is not
// the console's): the edges of each dark period, and how long the last one
// lasted. A long one may have hidden a sleep that no broadcast told of.
class DisplaysOff {
public:
    enum class Edge { None, WentOff, CameBack };
    static constexpr int64_t longDarkMs = 60'000;

    Edge follow(bool off, int64_t nowMs) {
        if (off == dark) return Edge::None;
        dark = off;
        if (off) {
            offSinceMs = nowMs;
            return Edge::WentOff;
        }
        lastWasLong = intervalPassed(nowMs, offSinceMs, longDarkMs);
        return Edge::CameBack;
    }
    bool isOff() const { return dark; }
    // Whether the dark period that ended last lasted longDarkMs or more.
    bool endedLong() const { return lastWasLong; }

private:
    bool dark = false;
    int64_t offSinceMs = 0;
    bool lastWasLong = false;
};

}  // namespace Tiravo
