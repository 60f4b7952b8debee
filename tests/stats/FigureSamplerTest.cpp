#include "FigureSampler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

ProgramTimes program(uint64_t id, uint64_t time, const wchar_t* name, int64_t created = 1) {
    return ProgramTimes{id, created, time, name};
}

}  // namespace

namespace {

// Readings the test sets by hand.
class FakeSources : public FigureSources {
public:
    uint64_t tick = 100'000;
    bool cpuOk = true, adaptersOk = true, disksOk = true, programsOk = true;
    std::vector<CpuTimes> cpu;
    std::vector<AdapterCounters> nics;
    uint64_t read = 0, written = 0;
    std::vector<ProgramTimes> list;
    uint32_t machineProcessors = 0;
    int programReads = 0;
    int adapterReads = 0;
    int diskReads = 0;

    uint64_t tickMs() override { return tick; }
    bool processorTimes(std::vector<CpuTimes>& out) override {
        out = cpu;
        return cpuOk;
    }
    bool adapters(std::vector<AdapterCounters>& out) override {
        ++adapterReads;
        out = nics;
        return adaptersOk;
    }
    bool diskBytes(uint64_t& r, uint64_t& w) override {
        ++diskReads;
        r = read;
        w = written;
        return disksOk;
    }
    bool programs(std::vector<ProgramTimes>& out) override {
        ++programReads;
        out = list;
        return programsOk;
    }
    uint32_t processorCount() override { return machineProcessors; }
};

}  // namespace

TEST(FigureSampler, ASecondOfCyclesMakesOneReadingOnAFixedCadence) {
    FakeSources s;
    FigureSampler sampler(s);
    MoreFigures f;
    std::vector<uint64_t> readings;
    // Collection cycles every 300 ms for 10 s.
    for (int i = 0; i <= 33; ++i, s.tick += 300)
        if (sampler.cycle(f)) readings.push_back(s.tick - 100'000);
    EXPECT_EQ(readings, (std::vector<uint64_t>{0, 1200, 2100, 3000, 4200, 5100, 6000, 7200, 8100, 9000}));
    EXPECT_EQ(f.samples, 10u);
    // After a pause the cadence starts again from then.
    s.tick += 60'000;
    EXPECT_TRUE(sampler.cycle(f));
    s.tick += 300;
    EXPECT_FALSE(sampler.cycle(f));
    EXPECT_EQ(f.uptimeMs, s.tick - 300);
}

TEST(FigureSampler, EachProcessorNetworkAndDisksFromTheSecondReading) {
    FakeSources s;
    s.cpu = {{0, 0, 0}, {0, 0, 0}};
    s.nics = {{1, 0, 0}};
    FigureSampler sampler(s);
    MoreFigures f;
    sampler.watchPage(true, f);  // the network every second
    ASSERT_TRUE(sampler.cycle(f));
    EXPECT_EQ(f.processorLoads, (std::vector<int32_t>{0, 0}));
    EXPECT_FALSE(f.hasNetwork) << "one reading is no rate";
    EXPECT_FALSE(f.hasDisks);

    s.tick += 1000;
    s.cpu = {{10'000'000, 10'000'000, 0}, {2'500'000, 5'000'000, 5'000'000}};  // idle, 75 % busy
    s.nics = {{1, 2048, 1024}};
    s.read = 4096;
    s.written = 1000;
    ASSERT_TRUE(sampler.cycle(f));
    EXPECT_EQ(f.processorLoads, (std::vector<int32_t>{0, 75}));
    EXPECT_TRUE(f.hasNetwork);
    EXPECT_EQ(f.receiveRate, 2048u);
    EXPECT_EQ(f.sendRate, 1024u);
    EXPECT_EQ(f.receiveHistory[0], 2048u);
    EXPECT_EQ(f.historyCount, 2u);
    EXPECT_TRUE(f.hasDisks);
    EXPECT_EQ(f.readRate, 4096u);
    EXPECT_EQ(f.writeRate, 1000u);

    s.tick += 1000;
    s.read = 4096 + 3000;
    s.written = 0;  // went backwards: no spike
    s.cpu.push_back({0, 0, 0});  // more processors than ever seen
    ASSERT_TRUE(sampler.cycle(f));
    EXPECT_TRUE(f.hasDisks);
    EXPECT_EQ(f.readRate, 3000u);
    EXPECT_EQ(f.writeRate, 0u);
    EXPECT_EQ(f.processorLoads, (std::vector<int32_t>{0, 0, 0}));
    EXPECT_EQ(f.receiveHistory[1], 2048u);
    EXPECT_EQ(f.receiveHistory[0], 0u);

    // Sources that fail: words, not zeros that look measured.
    s.tick += 1000;
    s.cpuOk = s.adaptersOk = s.disksOk = false;
    ASSERT_TRUE(sampler.cycle(f));
    EXPECT_TRUE(f.processorLoads.empty());
    EXPECT_FALSE(f.hasNetwork);
    EXPECT_FALSE(f.hasDisks);
    // And back: rates again from the second good reading only.
    s.tick += 1000;
    s.cpuOk = s.adaptersOk = s.disksOk = true;
    s.nics = {{1, 1'000'000'000, 0}};
    ASSERT_TRUE(sampler.cycle(f));
    EXPECT_FALSE(f.hasNetwork);
    EXPECT_FALSE(f.hasDisks);
}

TEST(FigureSampler, TheProcessListIsReadOnlyWhileThePageIsShown) {
    FakeSources s;
    s.cpu = {{0, 0, 0}, {0, 0, 0}};
    s.list = {program(12, 0, L"game.exe")};
    FigureSampler sampler(s);
    MoreFigures f;
    for (int i = 0; i < 3; ++i, s.tick += 1000) sampler.cycle(f);
    EXPECT_EQ(s.programReads, 0);
    EXPECT_EQ(f.programs, MoreFigures::Programs::NotWatched);

    sampler.watchPage(true, f);  // the first reading at once
    EXPECT_EQ(s.programReads, 1);
    EXPECT_EQ(f.programs, MoreFigures::Programs::Measuring);
    s.tick += 500;
    s.list = {program(12, 5'000'000, L"game.exe")};  // half a second of one of two processors
    ASSERT_TRUE(sampler.cycle(f));
    EXPECT_EQ(f.programs, MoreFigures::Programs::Shown);
    ASSERT_EQ(f.programCount, 1u);
    EXPECT_EQ(f.busiest[0], (BusyProgram{L"game.exe", 500}));

    s.tick += 1000;
    s.programsOk = false;
    sampler.cycle(f);
    EXPECT_EQ(f.programs, MoreFigures::Programs::Unavailable);
    EXPECT_EQ(f.programCount, 0u);

    sampler.watchPage(false, f);
    const int reads = s.programReads;
    for (int i = 0; i < 3; ++i, s.tick += 1000) sampler.cycle(f);
    EXPECT_EQ(s.programReads, reads);
    EXPECT_EQ(f.programs, MoreFigures::Programs::NotWatched);
}

TEST(FigureSampler, TheNetworkAndDisksAreReadEverySecondOnlyWhileThePageIsShown) {
    // One letter a reading a second apart: h the page hidden, s shown.
    struct Case {
        const char* name;
        const char* shown;
        std::vector<int> reads;  // the seconds at which the adapter list was read
    } cases[] = {
        {"hidden: every 10 s", "hhhhhhhhhhhhhhhhhhhhhhhhh", {0, 10, 20}},
        {"shown: every second", "sssss", {0, 1, 2, 3, 4}},
        {"shown after a hidden gap: at once", "hhhhsss", {0, 4, 5, 6}},
        {"hidden again: 10 s after the last", "sshhhhhhhhhhhh", {0, 1, 11}},
    };
    for (const Case& c : cases) {
        FakeSources s;
        FigureSampler sampler(s);
        MoreFigures f;
        std::vector<int> reads;
        for (int second = 0; c.shown[second]; ++second, s.tick += 1000) {
            sampler.watchPage(c.shown[second] == 's', f);
            const int before = s.adapterReads, disksBefore = s.diskReads;
            ASSERT_TRUE(sampler.cycle(f));
            if (s.adapterReads != before) reads.push_back(second);
            EXPECT_EQ(s.diskReads - disksBefore, s.adapterReads - before) << c.name << ", second " << second;
        }
        EXPECT_EQ(reads, c.reads) << c.name;
    }
    // The collector's own cycles (every 300 ms): every tenth reading.
    FakeSources s;
    FigureSampler sampler(s);
    MoreFigures f;
    int readings = 0;
    std::vector<int> reads;
    for (int i = 0; i < 100; ++i, s.tick += 300) {
        const int before = s.adapterReads;
        if (sampler.cycle(f)) ++readings;
        if (s.adapterReads != before) reads.push_back(readings);
    }
    EXPECT_EQ(reads, (std::vector<int>{1, 11, 21}));
}

TEST(FigureSampler, AGapBetweenNetworkReadingsGivesAColumnASecondOfItsAverage) {
    FakeSources s;
    s.nics = {{1, 0, 0}};
    FigureSampler sampler(s);
    MoreFigures f;
    ASSERT_TRUE(sampler.cycle(f));  // hidden: the first list at once
    auto second = [&](uint64_t received, uint64_t sent) {
        s.tick += 1000;
        s.nics = {{1, received, sent}};
        ASSERT_TRUE(sampler.cycle(f));
    };
    // 55,000 bytes in, 10,000 out over 10 s, unevenly.
    for (uint64_t i = 1; i <= 10; ++i) second(i * (i + 1) / 2 * 1000, i == 3 ? 10'000 : (i > 3 ? 10'000 : 0));
    EXPECT_EQ(s.adapterReads, 2);
    EXPECT_EQ(f.receiveRate, 5500u) << "the gap's average";
    EXPECT_EQ(f.sendRate, 1000u);
    ASSERT_EQ(f.historyCount, 11u);
    uint64_t area = 0;
    for (size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(f.receiveHistory[i], 5500u) << i;
        EXPECT_EQ(f.sendHistory[i], 1000u) << i;
        area += f.receiveHistory[i];
    }
    EXPECT_EQ(area, 55'000u) << "the graph's area is the bytes moved";
    EXPECT_EQ(f.receiveHistory[10], 0u) << "the first list, no rate";

    // Shown after 3 s more: read at the next second, 3 columns of those 3 s.
    second(55'000, 10'000);
    second(55'000, 10'000);
    sampler.watchPage(true, f);
    second(55'000 + 9'000, 10'000);
    EXPECT_EQ(s.adapterReads, 3);
    EXPECT_EQ(f.receiveRate, 3000u);
    EXPECT_EQ(f.historyCount, 14u);
    EXPECT_EQ((std::vector<uint64_t>(f.receiveHistory.begin(), f.receiveHistory.begin() + 4)),
              (std::vector<uint64_t>{3000, 3000, 3000, 5500}));
    second(64'000 + 700, 10'000);
    EXPECT_EQ(f.receiveRate, 700u);
    EXPECT_EQ(f.historyCount, 15u);
    EXPECT_EQ(f.receiveHistory[1], 3000u);

    // A gap longer than the history (a pause of the collector) just fills it.
    sampler.watchPage(false, f);
    s.tick += 400'000;
    s.nics = {{1, 64'700 + 400'000 * 2, 10'000}};
    ASSERT_TRUE(sampler.cycle(f));
    EXPECT_EQ(f.receiveRate, 2000u);
    EXPECT_EQ(f.historyCount, rateHistoryLength);
    for (size_t i = 0; i < rateHistoryLength; ++i) ASSERT_EQ(f.receiveHistory[i], 2000u) << i;
}

TEST(FigureSampler, SteadyTrafficGivesSteadyRatesAtUnevenReadingsAndAcrossAPause) {
    // 3,000 B/s in, 1,000 out, 2,000,000 read and 500,000 written: the
    // counters follow the clock, whenever the readings come.
    struct Case {
        const char* what;
        bool shown;
        std::vector<uint64_t> steps;  // ms between collection cycles
    } cases[] = {
        {"shown, cycles every 300 ms", true, std::vector<uint64_t>(40, 300)},
        {"shown, a pause of five minutes (displays off)", true, {300, 300, 300, 300, 300, 300, 300'000, 300, 300, 300, 300}},
        {"hidden, cycles every 300 ms", false, std::vector<uint64_t>(120, 300)},
        {"hidden, a pause of five minutes", false, {1000, 1000, 300'000, 1000, 1000, 9000, 1000, 1000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeSources s;
        FigureSampler sampler(s);
        MoreFigures f;
        const uint64_t start = s.tick;
        auto follow = [&] {
            const uint64_t ms = s.tick - start;
            s.nics = {{1, ms * 3, ms}};
            s.read = ms * 2'000;
            s.written = ms * 500;
        };
        sampler.watchPage(c.shown, f);
        follow();
        ASSERT_TRUE(sampler.cycle(f));
        int rated = 0;
        for (uint64_t step : c.steps) {
            s.tick += step;
            follow();
            const uint64_t samples = f.samples;
            sampler.cycle(f);
            if (f.samples == samples || !f.hasNetwork) continue;
            ++rated;
            EXPECT_EQ(f.receiveRate, 3'000u) << "at " << s.tick - start << " ms";
            EXPECT_EQ(f.sendRate, 1'000u) << "at " << s.tick - start << " ms";
            ASSERT_TRUE(f.hasDisks);
            EXPECT_EQ(f.readRate, 2'000'000u) << "at " << s.tick - start << " ms";
            EXPECT_EQ(f.writeRate, 500'000u) << "at " << s.tick - start << " ms";
        }
        EXPECT_GE(rated, 2);
    }
}

TEST(FigureSampler, NoShareBeforeHalfASecondAndSharesOverTheWholeMachine) {
    // The page opens firstMs before a reading is due (often one 66 ms frame):
    // the list read at the opening, then at that reading and at the next, a
    // second later. used: the program's processor time at those two readings.
    using P = MoreFigures::Programs;
    struct Case {
        const char* what;
        size_t perProcessor;  // processors with their own times; 0: those fail
        uint32_t machine;     // the processors the system counts
        uint64_t firstMs;
        uint64_t used[2];  // 100 ns, since the opening
        P first, second;
        int32_t firstTenths, secondTenths;  // -1: none shown
    } cases[] = {
        // One 15.6 ms tick of an idle program: 5.9 % over 66 ms, 0.3 % over 1,066.
        {"a tick within the first 66 ms", 4, 4, 66, {156'000, 156'000}, P::Measuring, P::Shown, -1, 3},
        {"a whole processor, 499 ms", 4, 4, 499, {4'990'000, 14'990'000}, P::Measuring, P::Shown, -1, 250},
        {"a whole processor, 500 ms", 4, 4, 500, {5'000'000, 15'000'000}, P::Shown, P::Shown, 250, 250},
        {"two cores of 16, no per-processor times", 0, 16, 1000, {20'000'000, 40'000'000}, P::Shown, P::Shown, 125,
         125},
        {"two cores of 16 from 66 ms, no per-processor times", 0, 16, 66, {1'320'000, 21'320'000}, P::Measuring,
         P::Shown, -1, 125},
        {"no processor count at all", 0, 0, 1000, {10'000'000, 20'000'000}, P::Unavailable, P::Unavailable, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeSources s;
        s.cpu.assign(c.perProcessor, CpuTimes{});
        s.machineProcessors = c.machine;
        s.list = {program(4, 1'000'000'000, L"System"), program(30, 500'000'000, L"game.exe")};
        FigureSampler sampler(s);
        MoreFigures f;
        ASSERT_TRUE(sampler.cycle(f));  // the collector ran before
        s.tick += 1000 - c.firstMs;
        sampler.watchPage(true, f);
        EXPECT_EQ(f.programs, P::Measuring) << "at the opening";
        for (int reading = 0; reading < 2; ++reading) {
            s.tick += reading == 0 ? c.firstMs : 1000;
            s.list[1].time = 500'000'000 + c.used[reading];
            ASSERT_TRUE(sampler.cycle(f));
            const P state = reading == 0 ? c.first : c.second;
            const int32_t tenths = reading == 0 ? c.firstTenths : c.secondTenths;
            EXPECT_EQ(f.programs, state) << "reading " << reading;
            if (tenths < 0) {
                EXPECT_EQ(f.programCount, 0u) << "reading " << reading;
            } else {
                ASSERT_EQ(f.programCount, 1u) << "reading " << reading;
                EXPECT_EQ(f.busiest[0], (BusyProgram{L"game.exe", tenths})) << "reading " << reading;
            }
        }
    }
}

TEST(FigureSampler, ASecondVisitMeasuresAfreshNotTheProgramsLifetimes) {
    FakeSources s;
    s.cpu = {{0, 0, 0}, {0, 0, 0}};
    s.list = {program(4, 90'000'000'000, L"System"), program(30, 0, L"game.exe")};
    FigureSampler sampler(s);
    MoreFigures f;
    ASSERT_TRUE(sampler.cycle(f));
    sampler.watchPage(true, f);
    s.tick += 1000;
    s.list[1].time = 2'000'000;  // 10 % of two processors
    ASSERT_TRUE(sampler.cycle(f));
    ASSERT_EQ(f.programs, MoreFigures::Programs::Shown);
    EXPECT_EQ(f.busiest[0], (BusyProgram{L"game.exe", 100}));

    sampler.watchPage(false, f);
    for (int i = 0; i < 5; ++i) {
        s.tick += 1000;
        sampler.cycle(f);
    }
    s.tick += 934;
    sampler.watchPage(true, f);
    EXPECT_EQ(f.programs, MoreFigures::Programs::Measuring) << "at the opening";
    EXPECT_EQ(f.programCount, 0u);
    s.tick += 66;
    ASSERT_TRUE(sampler.cycle(f));
    EXPECT_EQ(f.programs, MoreFigures::Programs::Measuring);
    EXPECT_EQ(f.programCount, 0u) << "no System at 100 %";
    s.tick += 1000;
    s.list[1].time += 1'066'000;  // 5 % of two processors over 1,066 ms
    ASSERT_TRUE(sampler.cycle(f));
    ASSERT_EQ(f.programs, MoreFigures::Programs::Shown);
    ASSERT_EQ(f.programCount, 1u);
    EXPECT_EQ(f.busiest[0], (BusyProgram{L"game.exe", 50}));
}
