#pragma once

#include "Clock.h"

#include <cstdint>
#include <vector>

// A steady clock that only moves when told to; sleeping advances it and is
// recorded.
class FakeClock : public Tiravo::Clock {
public:
    FakeClock() : previous(Tiravo::setClock(this)) {}
    ~FakeClock() override { Tiravo::setClock(previous); }

    int64_t nowMs() override { return now; }
    void sleepMs(int64_t ms) override {
        sleeps.push_back(ms);
        now += ms;
    }
    void advance(int64_t ms) { now += ms; }
    // The wall clock runs on in real time, shifted by wallShift seconds.
    int64_t wallSeconds() override { return Tiravo::Clock::wallSeconds() + wallShift; }

    int64_t now = 1'000'000;
    std::vector<int64_t> sleeps;
    int64_t wallShift = 0;

private:
    Tiravo::Clock* previous;
};
