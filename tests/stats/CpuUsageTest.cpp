#include "CpuUsage.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <vector>

namespace {

constexpr long statusInfoLengthMismatch = static_cast<long>(0xC0000004);
constexpr long statusUnsuccessful = static_cast<long>(0xC0000001);

// Processor times and a tick count the test moves by hand.
class FakeCpuTimes : public CpuTimeSource {
public:
    uint32_t tick = 5000;

    bool systemTimesPresent = true;
    CpuTimes times;
    int systemTimesCalls = 0;

    bool queryPresent = false;
    std::vector<CpuUsage::ProcessorRecord> processors;
    bool failQuery = false;
    std::vector<uint32_t> lengthsOffered;

    uint32_t tickCount() override { return tick; }
    bool hasSystemTimes() override { return systemTimesPresent; }
    void systemTimes(int64_t& idle, int64_t& kernel, int64_t& user) override {
        ++systemTimesCalls;
        idle = times.idle;
        kernel = times.kernel;
        user = times.user;
    }
    bool hasProcessorQuery() override { return queryPresent; }
    long queryProcessors(void* buffer, uint32_t length, uint32_t* returned) override {
        lengthsOffered.push_back(length);
        if (failQuery) return statusUnsuccessful;
        auto needed = static_cast<uint32_t>(processors.size() * sizeof(CpuUsage::ProcessorRecord));
        *returned = needed;
        if (length < needed) return statusInfoLengthMismatch;
        std::memcpy(buffer, processors.data(), needed);
        return 0;
    }

    // Lets `span` units of processor time pass, `percent` of them busy
    // (kernel time includes the idle time, as the system counts it).
    static void run(CpuTimes& t, int64_t span, int64_t percent) {
        int64_t idle = span * (100 - percent) / 100;
        t.idle += idle;
        t.kernel += idle;
        t.user += span - idle;
    }
    static void run(CpuUsage::ProcessorRecord& r, int64_t span, int64_t percent) {
        CpuTimes t{r.idleTime, r.kernelTime, r.userTime};
        run(t, span, percent);
        r.idleTime = t.idle;
        r.kernelTime = t.kernel;
        r.userTime = t.user;
    }
};

// Samples after the next cycle of 300 ms with this much load.
uint16_t cycle(FakeCpuTimes& source, CpuUsage& usage, int64_t percent) {
    source.tick += 300;
    FakeCpuTimes::run(source.times, 3'000'000, percent);
    return usage.getUsage();
}

}  // namespace

TEST(BusyPercent, ShareOfTimeNotIdle) {
    struct Case {
        CpuTimes before, after;
        int32_t percent;
    };
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 0}, 0},              // no time passed
        {{5, 10, 10}, {5, 10, 10}, 0},          // identical readings
        {{0, 0, 0}, {100, 100, 0}, 0},          // all idle
        {{0, 0, 0}, {0, 40, 60}, 100},          // all busy, kernel and user
        {{0, 0, 0}, {2, 2, 1}, 33},             // one third, truncated
        {{100, 200, 300}, {150, 260, 340}, 50}, // deltas, not totals
        // Idle grew faster than kernel and user together: a negative share
        // shows as 0, never as a wrapped figure.
        {{0, 0, 0}, {150, 100, 0}, 0},
        {{0, 0, 0}, {1'000'000, 10, 10}, 0},
        // Counters that went backwards (a failed reading) stay in range too.
        {{100, 100, 100}, {0, 0, 300}, 100},
    };
    for (const Case& c : cases) EXPECT_EQ(busyPercent(c.before, c.after), c.percent);
}

TEST(LoadRing, MeanOfTheLastFiveSamples) {
    LoadRing ring;
    const int32_t samples[] = {40, 60, 80, 20, 100, 0, 0, 0, 0, 0, 7};
    const int32_t means[] = {40, 50, 60, 50, 60, 52, 40, 24, 20, 0, 1};
    for (size_t i = 0; i < std::size(samples); ++i) EXPECT_EQ(ring.add(samples[i]), means[i]) << "sample " << i;
}

TEST(CpuUsage, FirstSampleIsTheBaselineThenTheMeanOfTheSamplesSoFar) {
    FakeCpuTimes source;
    CpuUsage usage(source);
    EXPECT_EQ(cycle(source, usage, 90), 0);  // baseline only
    EXPECT_EQ(cycle(source, usage, 40), 40);
    EXPECT_EQ(cycle(source, usage, 60), 50);
    EXPECT_EQ(cycle(source, usage, 80), 60);
    EXPECT_EQ(cycle(source, usage, 20), 50);
    EXPECT_EQ(cycle(source, usage, 100), 60);
    EXPECT_EQ(cycle(source, usage, 0), 52);  // the 40 dropped out
}

TEST(CpuUsage, CallsWithin200MsGiveTheLastFigureWithoutReading) {
    FakeCpuTimes source;
    CpuUsage usage(source);
    source.tick += 200;  // construction counts as the last sample
    EXPECT_EQ(usage.getUsage(), 0);
    EXPECT_EQ(source.systemTimesCalls, 0);

    source.tick += 1;
    usage.getUsage();  // baseline
    EXPECT_EQ(cycle(source, usage, 70), 70);
    int reads = source.systemTimesCalls;
    source.tick += 100;
    FakeCpuTimes::run(source.times, 1000, 10);
    EXPECT_EQ(usage.getUsage(), 70);
    EXPECT_EQ(source.systemTimesCalls, reads);

    // The tick count wraps after 49.7 days; the guard still sees 100 ms.
    source.tick = 0xFFFFFFC0u;
    CpuUsage late(source);
    source.tick += 100;
    reads = source.systemTimesCalls;
    late.getUsage();
    EXPECT_EQ(source.systemTimesCalls, reads);
}

TEST(CpuUsage, NoTimeSourceGivesZero) {
    FakeCpuTimes source;
    source.systemTimesPresent = false;
    CpuUsage usage(source);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(cycle(source, usage, 80), 0);
    EXPECT_EQ(source.systemTimesCalls, 0);
    EXPECT_TRUE(source.lengthsOffered.empty());
}

TEST(CpuUsage, PerProcessorRecordsAreAveragedWhenSystemTimesAreMissing) {
    FakeCpuTimes source;
    source.systemTimesPresent = false;
    source.queryPresent = true;
    source.processors.resize(2);
    CpuUsage usage(source);
    ASSERT_EQ(source.lengthsOffered, std::vector<uint32_t>{0});  // the size question

    auto step = [&](int64_t first, int64_t second) {
        source.tick += 300;
        FakeCpuTimes::run(source.processors[0], 1'000'000, first);
        FakeCpuTimes::run(source.processors[1], 1'000'000, second);
        return usage.getUsage();
    };
    EXPECT_EQ(step(10, 10), 0);
    EXPECT_EQ(step(50, 100), 75);
    EXPECT_EQ(step(0, 20), 42);  // samples 75 and 10
    EXPECT_EQ(source.lengthsOffered.back(), 96u);

    // A failed query counts as all-zero times (sample 31: the busy share
    // since start, seen backwards), which become the next baseline.
    source.failQuery = true;
    EXPECT_EQ(step(100, 100), 38);  // samples 75, 10, 31
    source.failQuery = false;
    EXPECT_EQ(step(100, 100), 43);  // 59 against the zero baseline
    EXPECT_EQ(step(100, 100), 55);  // 100
}

TEST(CpuUsage, ProcessorRecordsNeverOverrunTheBuffer) {
    FakeCpuTimes source;
    source.systemTimesPresent = false;
    source.queryPresent = true;
    source.processors.resize(2);
    CpuUsage usage(source);

    // Two more processors come online: the query keeps being offered the
    // room for two, fails, and the figure falls back to zero times.
    source.processors.resize(4);
    for (int i = 0; i < 3; ++i) {
        source.tick += 300;
        for (auto& p : source.processors) FakeCpuTimes::run(p, 1000, 50);
        usage.getUsage();
    }
    for (size_t i = 1; i < source.lengthsOffered.size(); ++i) EXPECT_EQ(source.lengthsOffered[i], 96u);

    // A system that reports no processor at all gives no division by zero.
    FakeCpuTimes none;
    none.systemTimesPresent = false;
    none.queryPresent = true;
    none.processors.resize(2);
    CpuUsage empty(none);
    none.processors.clear();
    EXPECT_EQ(cycle(none, empty, 50), 0);
    EXPECT_EQ(cycle(none, empty, 50), 0);
}

TEST(CpuUsage, ANegativeSampleShowsZeroNotAWrappedFigure) {
    FakeCpuTimes source;
    CpuUsage usage(source);
    EXPECT_EQ(cycle(source, usage, 50), 0);  // baseline
    // Idle counted beyond the time that passed.
    auto idleOverrun = [&] {
        source.tick += 300;
        source.times.idle += 5'000'000;
        source.times.kernel += 1'000'000;
        return usage.getUsage();
    };
    EXPECT_EQ(idleOverrun(), 0);
    EXPECT_EQ(idleOverrun(), 0);
    EXPECT_EQ(cycle(source, usage, 90), 30);  // samples 0, 0, 90
}

TEST(CpuUsage, TheSystemsOwnTimesStayWithinZeroToHundred) {
    CpuUsage usage;
    for (int i = 0; i < 3; ++i) {
        Sleep(210);
        uint16_t figure = usage.getUsage();
        EXPECT_LE(figure, 100);
    }
}
