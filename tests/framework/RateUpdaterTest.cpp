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

TEST(RateUpdater, IntervalZeroRunsEveryTick) {
    EXPECT_EQ(runTicks(0, {0, 0, 1, 5}), (std::vector<int64_t>{0, 0, 1, 5}));
}
