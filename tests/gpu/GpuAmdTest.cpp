#include "GpuAmd.h"
#include "GpuFixture.h"

#include <malloc.h>

#include <string>

using namespace gpustandin;

namespace {

class Amd : public GpuStandIns {
protected:
    void SetUp() override {
        GpuStandIns::SetUp();
        installAmd();
    }
};

}  // namespace

TEST_F(Amd, InitFailuresAndTheContextsTheyLeave) {
    struct Case {
        const wchar_t* library;  // null: none installed
        AdlFunction failing;     // AdlFunctionCount: none
        int32_t adapters;
        const wchar_t* expected;
        int creates;
        int destroysByInit;  // Destroy calls made by init itself
        int destroys;        // once the reader is gone
    };
    const Case cases[] = {
        {nullptr, AdlFunctionCount, 2, L"Could not load AMD DLL", 0, 0, 0},
        {L"AdlStandInNoActive.dll", AdlFunctionCount, 2, L"AMD specific APIs are missing", 0, 0, 0},
        {L"AdlStandIn.dll", AdlCreate, 2, L"Failed to initialize ADL2 context", 1, 0, 0},
        {L"AdlStandIn.dll", AdlNumberOfAdaptersGet, 2, L"ADL2: Cannot get the number of adapters", 1, 0, 1},
        {L"AdlStandIn.dll", AdlFunctionCount, 0, L"ADL2: No AMD card found", 1, 1, 1},
        {L"AdlStandIn.dll", AdlFunctionCount, -1, L"ADL2: No AMD card found", 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.library ? c.library : L"no library") << " failing " << c.failing
                                        << " adapters " << c.adapters);
        ASSERT_TRUE(host.removeAll());
        if (c.library) installAmd(c.library);
        adlSeen() = {};
        for (int32_t& s : adl().status) s = 0;
        if (c.failing != AdlFunctionCount) adl().status[c.failing] = -1;
        adl().adapters = c.adapters;
        {
            GpuAmd reader;
            EXPECT_FALSE(reader.init());
            EXPECT_EQ(reader.getErrorText(), c.expected);
            EXPECT_EQ(adlSeen().calls[AdlDestroy], c.destroysByInit);
        }
        EXPECT_EQ(adlSeen().calls[AdlCreate], c.creates);
        EXPECT_EQ(adlSeen().calls[AdlDestroy], c.destroys);
        EXPECT_EQ(adlSeen().liveContexts, 0);
        EXPECT_EQ(adlSeen().badContextCalls, 0);
        EXPECT_EQ(adlSeen().calls[AdlActiveGet], 0);
        EXPECT_EQ(adlSeen().module.detaches, adlSeen().module.attaches);
    }
}

TEST_F(Amd, ReadsAdapterZeroInWholeDegreesAndKilohertz) {
    {
        GpuAmd reader;
        ASSERT_TRUE(reader.init());
        EXPECT_EQ(adlSeen().enumConnected, 1);
        EXPECT_EQ(adlSeen().callbackGiven, 1);
        EXPECT_EQ(reader.getName(), L"AMD Radeon RX 7900 XTX");
        // 120000 x 10 kHz, 45.5 degrees; no memory source, so 0 percent as a valid figure.
        GpuStats expected{57, 45, 0, 1'200'000, true, true, true, true};
        EXPECT_EQ(reader.getStats(), expected);
        EXPECT_EQ(reader.getStats(), expected);
        EXPECT_EQ(adlSeen().adapterIndex[AdlTemperatureGet], 0);
        EXPECT_EQ(adlSeen().adapterIndex[AdlCurrentStatusGet], 0);
    }
    EXPECT_EQ(adlSeen().calls[AdlActiveGet], 0);
    EXPECT_EQ(adlSeen().calls[AdlDestroy], 1);
    EXPECT_EQ(adlSeen().liveContexts, 0);
    EXPECT_EQ(adlSeen().badContextCalls, 0);
}

TEST_F(Amd, TemperatureTruncatesTowardZero) {
    GpuAmd reader;
    ASSERT_TRUE(reader.init());
    // Below freezing shows 0, not a wrapped figure of four billion degrees.
    for (auto [millidegrees, degrees] : {std::pair{45'500, 45u}, {-500, 0u}, {999, 0u}, {100'000, 100u},
                                         {-5'000, 0u}, {-40'000, 0u}, {INT32_MIN, 0u}, {INT32_MAX, 2'147'483u}}) {
        adl().millidegrees = millidegrees;
        GpuStats s = reader.getStats();
        EXPECT_TRUE(s.hasTemperature);
        EXPECT_EQ(s.temperature, degrees) << millidegrees;
    }
}

TEST_F(Amd, SignedActivityAndClockStayInTheirRanges) {
    struct Case {
        int32_t activity, engineClock;
        uint32_t load, clock;
    };
    const Case cases[] = {
        {57, 120'000, 57, 1'200'000},
        {-1, -1, 0, 0},
        {INT32_MIN, INT32_MIN, 0, 0},
        {101, 0, 100, 0},
        {INT32_MAX, INT32_MAX, 100, UINT32_MAX},  // ten times the clock no longer fits
        {100, 429'496'729, 100, 4'294'967'290u},
    };
    GpuAmd reader;
    ASSERT_TRUE(reader.init());
    for (const Case& c : cases) {
        adl().activity = c.activity;
        adl().engineClock = c.engineClock;
        GpuStats s = reader.getStats();
        EXPECT_EQ(s.load, c.load) << c.activity;
        EXPECT_EQ(s.clock, c.clock) << c.engineClock;
        EXPECT_TRUE(s.hasLoad && s.hasClock);
    }
}

TEST_F(Amd, AFailingReadLeavesTheOtherFiguresAndMemoryIsAlwaysThere) {
    struct Case {
        std::vector<AdlFunction> failing;
        GpuStats expected;
    };
    const Case cases[] = {
        {{AdlCurrentStatusGet}, {0, 45, 0, 0, false, true, true, false}},
        {{AdlTemperatureGet}, {57, 0, 0, 1'200'000, true, false, true, true}},
        {{AdlCurrentStatusGet, AdlTemperatureGet}, {0, 0, 0, 0, false, false, true, false}},
    };
    GpuAmd reader;
    ASSERT_TRUE(reader.init());
    for (const Case& c : cases) {
        for (AdlFunction f : c.failing) adl().status[f] = -8;
        EXPECT_EQ(reader.getStats(), c.expected) << "failing first " << c.failing.front();
        for (AdlFunction f : c.failing) adl().status[f] = 0;
    }
    EXPECT_EQ(reader.getStats(), (GpuStats{57, 45, 0, 1'200'000, true, true, true, true}));
}

TEST_F(Amd, NameIsCutAtItsFieldAndAFailureHasItsOwnText) {
    GpuAmd reader;
    ASSERT_TRUE(reader.init());

    // All 256 bytes used, no terminator: the next field must not leak in.
    std::string full(256, 'R');
    std::memcpy(adl().name, full.data(), 256);
    adl().nameBytes = 256;
    EXPECT_EQ(reader.getName(), std::wstring(256, L'R'));

    adl().status[AdlAdapterInfoX2Get] = -1;
    EXPECT_EQ(reader.getName(), L"AMD card name failed");
}

TEST_F(Amd, TheAdapterArrayIsFreedAfterTheNameIsRead) {
    // ADL2 takes the array from our allocator: count live heap blocks of its size.
    constexpr int entries = 7;
    constexpr size_t arrayBytes = entries * 1572;
    auto liveArrays = [] {
        int blocks = 0;
        _HEAPINFO entry{};
        while (_heapwalk(&entry) == _HEAPOK)
            if (entry._useflag == _USEDENTRY && entry._size == arrayBytes) ++blocks;
        return blocks;
    };
    adl().infoEntries = entries;
    GpuAmd reader;
    ASSERT_TRUE(reader.init());
    int before = liveArrays();
    for (int i = 0; i < 20; ++i) EXPECT_EQ(reader.getName(), L"AMD Radeon RX 7900 XTX");
    EXPECT_EQ(liveArrays() - before, 0);
    EXPECT_EQ(adlSeen().calls[AdlAdapterInfoX2Get], 20);
}
