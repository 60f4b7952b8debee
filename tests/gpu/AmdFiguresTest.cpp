#include "AmdFigures.h"
#include "GpuFixture.h"

#include <optional>

namespace {

struct Sensor {
    int supported, value;
};

adl::PMLogDataOutput pmlog(Sensor activity, Sensor clock, Sensor edge) {
    adl::PMLogDataOutput data{};
    data.size = sizeof data;
    data.sensors[adl::SensorGraphicsActivity] = {activity.supported, activity.value};
    data.sensors[adl::SensorGraphicsClock] = {clock.supported, clock.value};
    data.sensors[adl::SensorEdgeTemperature] = {edge.supported, edge.value};
    // Neighbours that must not be taken for them: memory clock, hotspot, memory activity.
    data.sensors[2] = {1, 1000};
    data.sensors[27] = {1, 99};
    data.sensors[20] = {1, 77};
    return data;
}

}  // namespace

TEST(AmdFigures, PMLogSensorsInThePanelsUnits) {
    struct Case {
        const char* what;
        Sensor activity, clock, edge;
        GpuStats expected;
    };
    const Case cases[] = {
        {"every sensor", {1, 37}, {1, 1531}, {1, 64}, {37, 64, 0, 1'531'000, true, true, false, true}},
        {"idle and cold", {1, 0}, {1, 0}, {1, 0}, {0, 0, 0, 0, true, true, false, true}},
        {"full load", {1, 100}, {1, 3000}, {1, 110}, {100, 110, 0, 3'000'000, true, true, false, true}},
        {"the 65535 activity fault", {1, 65535}, {1, 1531}, {1, 64}, {0, 64, 0, 1'531'000, false, true, false, true}},
        {"activity just above 100", {1, 101}, {1, 1531}, {1, 64}, {0, 64, 0, 1'531'000, false, true, false, true}},
        {"activity unsupported", {0, 37}, {1, 1531}, {1, 64}, {0, 64, 0, 1'531'000, false, true, false, true}},
        {"clock unsupported", {1, 37}, {0, 1531}, {1, 64}, {37, 64, 0, 0, true, true, false, false}},
        {"temperature unsupported", {1, 37}, {1, 1531}, {0, 64}, {37, 0, 0, 1'531'000, true, false, false, true}},
        {"nothing supported", {0, 37}, {0, 1531}, {0, 64}, {}},
        {"below zero shows 0", {1, -1}, {1, -5}, {1, -20}, {0, 0, 0, 0, true, true, false, true}},
        {"a clock past the range", {1, 37}, {1, INT32_MAX}, {1, 64}, {37, 64, 0, UINT32_MAX, true, true, false, true}},
    };
    for (const Case& c : cases) {
        GpuStats stats;
        amd::applyPMLog(pmlog(c.activity, c.clock, c.edge), stats);
        EXPECT_EQ(stats, c.expected) << c.what;
    }
}

TEST(AmdFigures, VideoMemoryShareOfTheCard) {
    constexpr long long gib = 1LL << 30;
    struct Case {
        int usedMegabytes;
        long long totalBytes;
        std::optional<uint32_t> percent;
    };
    const Case cases[] = {
        {2048, 8 * gib, 25},
        {0, 8 * gib, 0},
        {8192, 8 * gib, 100},
        {8191, 8 * gib, 99},       // truncated, not rounded
        {1, 3 * 1024 * 1024, 33},  // megabytes of 1,048,576 bytes
        {12'288, 24 * gib, 50},    // beyond 32 bits of bytes
        {8193, 8 * gib, std::nullopt},
        {-1, 8 * gib, std::nullopt},
        {2048, 0, std::nullopt},
        {2048, -1, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(amd::vramPercent(c.usedMegabytes, c.totalBytes), c.percent)
            << c.usedMegabytes << " MB of " << c.totalBytes << " bytes";
}
