#include "FigureSampler.h"
#include "Rates.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct AdapterCase {
    const char* what;
    std::vector<AdapterCounters> before, after;
    uint64_t elapsedMs;
    uint64_t receive, send;
};

const AdapterCase adapterCases[] = {
    {"first reading: nothing to compare", {}, {{1, 5000, 7000}}, 1000, 0, 0},
    {"a second of traffic", {{1, 1000, 2000}}, {{1, 3000, 2500}}, 1000, 2000, 500},
    {"over 1.2 s", {{1, 0, 0}}, {{1, 1200, 600}}, 1200, 1000, 500},
    {"idle", {{1, 1000, 2000}}, {{1, 1000, 2000}}, 1000, 0, 0},
    {"summed over adapters", {{1, 0, 0}, {2, 0, 0}}, {{2, 300, 30}, {1, 100, 10}}, 1000, 400, 40},
    {"an adapter comes", {{1, 0, 0}}, {{1, 100, 10}, {2, 9'000'000'000, 9'000'000'000}}, 1000, 100, 10},
    {"an adapter goes", {{1, 0, 0}, {2, 50, 50}}, {{1, 100, 10}}, 1000, 100, 10},
    {"counters reset", {{1, 9'000'000, 8'000'000}, {2, 0, 0}}, {{1, 100, 7'000'000}, {2, 10, 10}}, 1000, 10, 10},
    {"64-bit counters past 32 bits", {{1, 0xFFFF'FF00ull, 0}}, {{1, 0x1'0000'0100ull, 0}}, 1000, 512, 0},
    {"near the top of 64 bits", {{1, UINT64_MAX - 1000, 0}}, {{1, UINT64_MAX, 0}}, 1000, 1000, 0},
    {"an absurd jump", {{1, 0, 0}}, {{1, 500'000'000'000'000ull, 10}}, 1000, 0, 10},
    {"no time passed", {{1, 0, 0}}, {{1, 100, 100}}, 0, 0, 0},
};

}  // namespace

TEST(Rates, AdapterRatesOverReadingsThatComeGoResetAndWrap) {
    for (const AdapterCase& c : adapterCases) {
        SCOPED_TRACE(c.what);
        Throughput t = adapterRates(c.before, c.after, c.elapsedMs);
        EXPECT_EQ(t.receive, c.receive);
        EXPECT_EQ(t.send, c.send);
    }
}

TEST(Rates, CountersAndSeconds) {
    EXPECT_EQ(counterDelta(10, 25), std::optional<uint64_t>(15));
    EXPECT_EQ(counterDelta(25, 10), std::nullopt);
    EXPECT_EQ(counterDelta(7, 7), std::optional<uint64_t>(0));
    EXPECT_EQ(perSecond(1500, 1500), 1000u);
    EXPECT_EQ(perSecond(999, 1000), 999u);
    EXPECT_EQ(perSecond(5, 0), 0u);
    EXPECT_EQ(perSecond(UINT64_MAX, 1000), UINT64_MAX / 1000 * 1000 + UINT64_MAX % 1000);  // no overflow
}

TEST(Rates, RateTexts) {
    const std::pair<uint64_t, const wchar_t*> cases[] = {
        {0, L"0 B/s"},
        {999, L"999 B/s"},
        {1000, L"1.0 KB/s"},
        {1536, L"1.5 KB/s"},
        {10188, L"9.9 KB/s"},
        {10189, L"10 KB/s"},
        {15 * 1024, L"15 KB/s"},
        {1'023'000, L"999 KB/s"},
        {1'023'500, L"1.0 MB/s"},
        {2'097'152, L"2.0 MB/s"},
        {123'456'789, L"118 MB/s"},
        {1'181'116'006, L"1.1 GB/s"},
        {UINT64_MAX, L"16 EB/s"},
    };
    for (auto [rate, text] : cases) EXPECT_EQ(rateText(rate), text) << rate;
}

TEST(Rates, UptimeTexts) {
    EXPECT_EQ(uptimeText(0), L"0:00:00");
    EXPECT_EQ(uptimeText(59'999), L"0:00:59");
    EXPECT_EQ(uptimeText(3'723'000), L"1:02:03");
    EXPECT_EQ(uptimeText(86'399'999), L"23:59:59");
    EXPECT_EQ(uptimeText(86'400'000), L"1 d 00:00:00");
    EXPECT_EQ(uptimeText(100ull * 86'400'000 + 3'600'000 * 5 + 7'000), L"100 d 05:00:07");
}

namespace {

ProgramTimes program(uint64_t id, uint64_t time, const wchar_t* name, int64_t created = 1) {
    return ProgramTimes{id, created, time, name};
}

}  // namespace

TEST(Rates, BusiestProgramsOverAProcessListThatChanges) {
    std::array<BusyProgram, busiestCount> top;
    // 4 processors, 1 s: the whole machine is 40,000,000 units of 100 ns.
    const std::vector<ProgramTimes> before = {program(4, 1'000, L"System"), program(8, 0, L"idle.exe"),
                                              program(12, 5'000'000, L"game.exe"), program(16, 100, L"gone.exe"),
                                              program(20, 9'000'000, L"reused.exe", 1)};
    const std::vector<ProgramTimes> after = {
        program(12, 5'000'000 + 10'000'000, L"game.exe"),  // a whole processor: 25 %
        program(4, 1'000 + 400'000, L"System"),             // 1 %
        program(8, 0, L"idle.exe"),                         // nothing used: not listed
        program(24, 2'000'000, L"new.exe"),                 // started meanwhile: 5 % from its start
        program(20, 40'000, L"other.exe", 2),               // the id of an ended program: 0.1 %
    };
    ASSERT_EQ(busiestPrograms(before, after, 1000, 4, top), 3u);
    EXPECT_EQ(top[0], (BusyProgram{L"game.exe", 250}));
    EXPECT_EQ(top[1], (BusyProgram{L"new.exe", 50}));
    EXPECT_EQ(top[2], (BusyProgram{L"System", 10}));

    // A list that shrank to one, and one whose counter went backwards.
    ASSERT_EQ(busiestPrograms(before, {program(12, 1, L"game.exe"), program(4, 41'000, L"System")}, 1000, 4, top),
              1u);
    EXPECT_EQ(top[0], (BusyProgram{L"System", 1}));
    EXPECT_EQ(top[1], BusyProgram{});

    // Ties by name; a share past the whole machine (counters off) stops at 100 %.
    ASSERT_EQ(busiestPrograms({}, {program(1, 500, L"b"), program(2, 500, L"a"), program(3, 99'999'999'999, L"c")},
                              1000, 1, top),
              3u);
    EXPECT_EQ(top[0], (BusyProgram{L"c", 1000}));
    EXPECT_EQ(top[1].name, L"a");
    EXPECT_EQ(top[2].name, L"b");

    EXPECT_EQ(busiestPrograms(before, after, 0, 4, top), 0u) << "no time passed";
    EXPECT_EQ(busiestPrograms(before, after, 1000, 0, top), 0u) << "no processors";
}

TEST(Rates, ProgramNamesAndShares) {
    const wchar_t odd[] = L"a\tb\x01\x7F\x4E2D.exe";
    EXPECT_EQ(programName(odd, std::size(odd) - 1), L"a?b??\x4E2D.exe");
    EXPECT_EQ(programName(nullptr, 5), L"?");
    EXPECT_EQ(programName(L"x", 0), L"?");
    const std::wstring longName(300, L'n');
    std::wstring shown = programName(longName.c_str(), longName.size());
    EXPECT_EQ(shown.size(), maxNameLength);
    EXPECT_EQ(shown.back(), L'\x2026');
    EXPECT_EQ(shareText(0), L"0.0 %");
    EXPECT_EQ(shareText(625), L"62.5 %");
    EXPECT_EQ(shareText(1000), L"100.0 %");
}

TEST(Rates, ProcessorsGroupedPastWhatFits) {
    EXPECT_EQ(groupSize(15, 64), 1u);
    EXPECT_EQ(groupSize(64, 64), 1u);
    EXPECT_EQ(groupSize(65, 64), 2u);
    EXPECT_EQ(groupSize(256, 64), 4u);
    EXPECT_EQ(groupedLoads({10, 20, 30}, 64), (std::vector<int32_t>{10, 20, 30}));
    EXPECT_EQ(groupedLoads({10, 20, 30, 41, 50}, 2), (std::vector<int32_t>{20, 45}));
    EXPECT_EQ(groupedLoads({0, 100, 100, 100, 7}, 2), (std::vector<int32_t>{66, 53}));
    EXPECT_TRUE(groupedLoads({}, 64).empty());
}

TEST(Rates, SelfScalingGraphs) {
    const uint64_t idle[] = {0, 100, 1024};
    EXPECT_EQ(graphScale(idle, 3), 1024u);
    EXPECT_EQ(graphScale(idle, 0), 1024u);
    const uint64_t busy[] = {1025, 3'000'000, 40};
    EXPECT_EQ(graphScale(busy, 3), 5'000'000u);
    const uint64_t exact[] = {2'000'000};
    EXPECT_EQ(graphScale(exact, 1), 2'000'000u);
    EXPECT_EQ(columnHeight(0, 1024, 40), 0);
    EXPECT_EQ(columnHeight(1, 5'000'000, 40), 1) << "any traffic shows";
    EXPECT_EQ(columnHeight(2'500'000, 5'000'000, 40), 20);
    EXPECT_EQ(columnHeight(9'000'000, 5'000'000, 40), 40);
}

TEST(Rates, OnlyHardwareAdaptersThatAreUpCount) {
    struct {
        uint32_t type, status;
        bool hardware, filter, counted;
    } cases[] = {
        {6, 1, true, false, true},     // Ethernet, up
        {71, 1, true, false, true},    // Wi-Fi
        {243, 1, true, false, true},   // mobile broadband
        {6, 2, true, false, false},    // down
        {6, 5, true, false, false},    // not present
        {24, 1, false, false, false},  // loopback
        {131, 1, false, false, false}, // tunnel
        {6, 1, true, true, false},     // a filter over an adapter
        {6, 1, false, false, false},   // a virtual switch's adapter
        {23, 1, true, false, false},   // PPP
    };
    for (auto c : cases)
        EXPECT_EQ(countedAdapter(c.type, c.status, c.hardware, c.filter), c.counted)
            << c.type << " " << c.status << " " << c.hardware << " " << c.filter;
}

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
    int programReads = 0;
    int adapterReads = 0;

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
        r = read;
        w = written;
        return disksOk;
    }
    bool programs(std::vector<ProgramTimes>& out) override {
        ++programReads;
        out = list;
        return programsOk;
    }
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

TEST(FigureSampler, TheNetworkIsReadEverySecondOnlyWhileThePageIsShown) {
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
            const int before = s.adapterReads;
            ASSERT_TRUE(sampler.cycle(f));
            if (s.adapterReads != before) reads.push_back(second);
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
