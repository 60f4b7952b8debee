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
        {243, 1, true, false, true},   // mobile broadband (GSM)
        {244, 1, true, false, true},   // mobile broadband (CDMA)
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
