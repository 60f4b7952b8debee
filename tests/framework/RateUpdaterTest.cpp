#include "FakeClock.h"
#include "RateUpdater.h"

#include <gtest/gtest.h>

namespace {

class CountingUpdater : public Tiravo::RateUpdater {
public:
    explicit CountingUpdater(int64_t interval) : RateUpdater(interval) {}
    int runs = 0;

protected:
    void onUpdate() override { ++runs; }
};

// Ticks at the given times (ms after the start) and returns those that ran.
std::vector<int64_t> runTicks(int64_t interval, const std::vector<int64_t>& tickTimes) {
    FakeClock clock;
    CountingUpdater updater(interval);
    int64_t start = clock.now;
    std::vector<int64_t> ran;
    for (int64_t t : tickTimes) {
        clock.now = start + t;
        int before = updater.runs;
        updater.tick();
        if (updater.runs != before) ran.push_back(t);
        // Readers that keep the count see every run, and only those.
        EXPECT_EQ(updater.cycles(), static_cast<uint64_t>(updater.runs));
    }
    return ran;
}

std::vector<int64_t> everyFrame(int frames, int64_t period = 66, int64_t from = 0) {
    std::vector<int64_t> times;
    for (int i = 0; i < frames; ++i) times.push_back(from + i * period);
    return times;
}

}  // namespace

TEST(RateUpdater, FirstTickAlwaysRuns) {
    EXPECT_EQ(runTicks(300, {0}), std::vector<int64_t>{0});
    EXPECT_EQ(runTicks(1'000'000, {0, 1}), std::vector<int64_t>{0});
}

TEST(RateUpdater, KeepsItsCadenceFromAFasterLoop) {
    // Ticks every 66 ms: runs at the first tick at or after 300, 600, 900, ...
    EXPECT_EQ(runTicks(300, everyFrame(20)), (std::vector<int64_t>{0, 330, 660, 924, 1254}));
}

TEST(RateUpdater, CatchesUpAfterAPauseOneRunPerTick) {
    std::vector<int64_t> times = {0};
    for (int i = 0; i < 12; ++i) times.push_back(3000 + i * 10);
    auto ran = runTicks(300, times);
    // The ten intervals missed during the 3 s pause run on the next ten ticks.
    ASSERT_EQ(ran.size(), 11u);
    EXPECT_EQ(ran[1], 3000);
    EXPECT_EQ(ran[10], 3090);
}

constexpr int64_t hourMs = 3'600'000;

TEST(RateUpdater, ALongPauseOwesTenRunsAtMostThenKeepsItsCadence) {
    // Eight hours asleep, then ticks every 10 ms: ten runs, then one every 300 ms.
    const int64_t pause = 8 * hourMs;
    std::vector<int64_t> times = everyFrame(100, 10, pause);
    times.insert(times.begin(), 0);
    std::vector<int64_t> expected = {0};
    for (int i = 0; i < 10; ++i) expected.push_back(pause + i * 10);
    for (int64_t t : {300, 600, 900}) expected.push_back(pause + t);
    EXPECT_EQ(runTicks(300, times), expected);
}

TEST(RateUpdater, AnyPauseBeyondTenIntervalsCatchesUpLikeTenIntervals) {
    // At the frame rate, the runs after the pause (relative to its end).
    auto runsAfter = [](int64_t pause) {
        std::vector<int64_t> times = {0};
        for (int64_t t : everyFrame(60, 66, pause)) times.push_back(t);
        std::vector<int64_t> ran = runTicks(300, times);
        std::vector<int64_t> offsets;
        for (size_t i = 1; i < ran.size(); ++i) offsets.push_back(ran[i] - pause);
        return offsets;
    };
    const std::vector<int64_t> tenIntervals = runsAfter(3000);
    for (int64_t pause : {3001LL, 3300LL, 10 * 60'000LL, 8 * hourMs, 30 * 24 * hourMs})
        EXPECT_EQ(runsAfter(pause), tenIntervals) << "pause " << pause;
}

TEST(RateUpdater, AClockSetBackRunsWithinOneInterval) {
    // Runs at 0, 330 and 660; then the clock goes back an hour at the 726 tick.
    std::vector<int64_t> times = everyFrame(11);
    for (int64_t t : everyFrame(12, 66, 726)) times.push_back(t - hourMs);
    EXPECT_EQ(runTicks(300, times), (std::vector<int64_t>{0, 330, 660, 1056 - hourMs, 1386 - hourMs}));
}

TEST(RateUpdater, IntervalZeroRunsEveryTick) {
    EXPECT_EQ(runTicks(0, {0, 0, 1, 5}), (std::vector<int64_t>{0, 0, 1, 5}));
}

TEST(RateUpdater, ARestartRunsAtOnceAndOwesNothingForTheRest) {
    FakeClock clock;
    CountingUpdater updater(300);
    updater.tick();
    // Ten minutes without ticks (the displays were off), then a frame every 66 ms.
    clock.advance(600000);
    updater.restart();
    std::vector<int64_t> ran;
    for (int frame = 0; frame < 15; ++frame) {
        int before = updater.runs;
        updater.tick();
        if (updater.runs != before) ran.push_back(frame * 66);
        clock.advance(66);
    }
    // Without the restart the ten owed intervals would run in ten frames in a row.
    EXPECT_EQ(ran, (std::vector<int64_t>{0, 330, 660, 924}));
}
