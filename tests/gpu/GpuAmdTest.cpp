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

// ADL2 takes its adapter arrays from our allocator: the live heap blocks of
// an array's size.
int liveAdapterArrays(int entries) {
    const size_t arrayBytes = static_cast<size_t>(entries) * 1572;
    int blocks = 0;
    _HEAPINFO entry{};
    while (_heapwalk(&entry) == _HEAPOK)
        if (entry._useflag == _USEDENTRY && entry._size == arrayBytes) ++blocks;
    return blocks;
}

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
    constexpr int entries = 7;
    auto liveArrays = [] { return liveAdapterArrays(entries); };
    adl().infoEntries = entries;
    GpuAmd reader;
    ASSERT_TRUE(reader.init());
    int before = liveArrays();
    for (int i = 0; i < 20; ++i) EXPECT_EQ(reader.getName(), L"AMD Radeon RX 7900 XTX");
    EXPECT_EQ(liveArrays() - before, 0);
    EXPECT_EQ(adlSeen().calls[AdlAdapterInfoX2Get], 20);
}

namespace {

// One card's figures as every read reports them, and what the panel gets.
constexpr CardFigures figures{37, 1531, 64, 25};
constexpr GpuStats everyFigure{37, 64, 25, 1'531'000, true, true, true, true};
constexpr GpuStats memoryOnly{0, 0, 25, 0, false, false, true, false};
constexpr AdlFunction noRead = AdlFunctionCount;
constexpr AdlFunction sensorReads[] = {AdlCurrentStatusGet, AdlQueryPMLog, AdlShareMemoryRead};

// ADL2's adapter index of the entry at place `at` of AdapterInfo_Get's list:
// never the place itself, so a reader that mixes them up reads nothing.
constexpr int firstIndex = 10;
constexpr int indexAt(int at) { return firstIndex + at; }

class AmdCards : public GpuStandIns {
protected:
    // A fresh stand-in of this build playing `entries` adapters with the card
    // at `at`; ADL2's own X2 array lists them in the other order.
    void play(const wchar_t* library, int entries, int at, int version, int shareMemory = 1) {
        ASSERT_TRUE(host.removeAll());
        installAmd(library);
        adlSeen() = {};
        adl() = {};
        playAmd(adl(), figures);
        playAdapters(adl(), entries, at, version);
        adl().indexOffset = firstIndex;
        adl().x2Reversed = 1;
        adl().card = at < 0 ? -1 : indexAt(at);
        adl().shareMemorySupported = shareMemory;
        adl().sensorTypes = 37;
    }
    // What a reader leaves behind must be nothing.
    void expectAllGivenBack() {
        EXPECT_EQ(adlSeen().liveContexts, 0);
        EXPECT_EQ(adlSeen().liveDevices, 0);
        EXPECT_EQ(adlSeen().liveSessions, 0);
        EXPECT_EQ(adlSeen().badContextCalls, 0);
        EXPECT_EQ(adlSeen().badDeviceCalls, 0);
        EXPECT_EQ(adlSeen().badReads, 0);
        EXPECT_EQ(adlSeen().dirtyOutputs, 0);
    }
    // The one sensor read made per getStats, on this adapter; the others never.
    void expectReadThrough(AdlFunction read, int adapter, int times) {
        for (AdlFunction f : sensorReads) {
            EXPECT_EQ(adlSeen().calls[f], f == read ? times : 0) << "read " << f;
            if (f == read) {
                EXPECT_EQ(adlSeen().adapterIndex[f], adapter);
            }
        }
        EXPECT_EQ(adlSeen().calls[AdlVramUsageGet], times);
        EXPECT_EQ(adlSeen().adapterIndex[AdlVramUsageGet], adapter);
        EXPECT_EQ(adlSeen().adapterIndex[AdlMemoryInfo2Get], adapter);
    }
};

}  // namespace

TEST_F(AmdCards, EachKindOfCardIsReadOnItsAdapterByItsOverdriveVersion) {
    struct Case {
        const char* what;
        const wchar_t* library;
        int entries, at, version, shareMemory;
        AdlFunction read;
        GpuStats expected;
    };
    const Case cases[] = {
        {"Overdrive6 alone", L"AdlStandIn.dll", 1, 0, 6, 1, AdlCurrentStatusGet, everyFigure},
        {"Overdrive6, second of three", L"AdlStandIn.dll", 3, 1, 6, 1, AdlCurrentStatusGet, everyFigure},
        {"Overdrive5 as before", L"AdlStandIn.dll", 2, 1, 5, 1, AdlCurrentStatusGet, everyFigure},
        {"Overdrive8, shared memory, second of three", L"AdlStandIn.dll", 3, 1, 8, 1, AdlShareMemoryRead,
         everyFigure},
        {"Overdrive8, query, third of three", L"AdlStandIn.dll", 3, 2, 8, 0, AdlQueryPMLog, everyFigure},
        {"Overdrive8, only the shared memory, fifth of eight", L"AdlStandInNoQuery.dll", 8, 4, 8, 1,
         AdlShareMemoryRead, everyFigure},
        {"Overdrive8, neither read", L"AdlStandInNoQuery.dll", 3, 1, 8, 0, noRead, memoryOnly},
        {"OverdriveN, query", L"AdlStandIn.dll", 3, 2, 7, 1, AdlQueryPMLog, everyFigure},
        {"OverdriveN without the query", L"AdlStandInNoQuery.dll", 2, 1, 7, 1, noRead, memoryOnly},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        play(c.library, c.entries, c.at, c.version, c.shareMemory);
        {
            GpuAmd reader;
            ASSERT_TRUE(reader.init());
            EXPECT_EQ(reader.getName(), L"Entry " + std::to_wstring(c.at));
            for (int i = 0; i < 3; ++i) EXPECT_EQ(reader.getStats(), c.expected) << "call " << i;
            expectReadThrough(c.read, indexAt(c.at), 3);
            EXPECT_EQ(adlSeen().adapterIndex[AdlOverdriveCaps], indexAt(c.at));
            // Only an Overdrive8 card's log is shared memory.
            EXPECT_EQ(adlSeen().calls[AdlShareMemoryStart], c.read == AdlShareMemoryRead ? 1 : 0);
            EXPECT_EQ(adlSeen().calls[AdlDeviceCreate], c.read == AdlShareMemoryRead ? 1 : 0);
            // The choice and the name from an array of our own; ADL2's is not needed.
            EXPECT_EQ(adlSeen().calls[AdlAdapterInfoGet], 1);
            EXPECT_EQ(adlSeen().infoBytes, c.entries * 1572);
            EXPECT_EQ(adlSeen().calls[AdlAdapterInfoX2Get], 0);
        }
        expectAllGivenBack();
    }
}

TEST_F(AmdCards, WithoutAQualifyingEntryAdapterZeroIsReadAsBefore) {
    // Every entry a decoy; adapter 0 has the sensors and answers Overdrive6.
    play(L"AdlStandIn.dll", 4, -1, 8);
    adl().indexOffset = 0;
    adl().x2Reversed = 0;
    adl().card = 0;
    {
        GpuAmd reader;
        ASSERT_TRUE(reader.init());
        EXPECT_EQ(reader.getName(), L"Entry 0");
        EXPECT_EQ(reader.getStats(), everyFigure);
        expectReadThrough(AdlCurrentStatusGet, 0, 1);
        // Each entry was looked at up to the check it fails.
        EXPECT_EQ(adlSeen().calls[AdlActiveGet], 2);
        EXPECT_EQ(adlSeen().calls[AdlOverdriveCaps], 1);
        EXPECT_EQ(adlSeen().calls[AdlDeviceCreate], 0);
    }
    expectAllGivenBack();
}

TEST_F(AmdCards, AMissingNewEntryPointSelectsTheOlderPath) {
    struct Case {
        const wchar_t* library;
        AdlFunction read;
        int adapter;  // ADL2's adapter index read
        const wchar_t* name;
        GpuStats expected;
        AdlFunction failing = noRead;
    };
    // The card is the second of three, an Overdrive8 card with both reads.
    constexpr GpuStats nothingOnAdapterZero{0, 0, 0, 0, false, false, true, false};
    constexpr GpuStats noMemory{37, 64, 0, 1'531'000, true, true, true, true};
    const Case cases[] = {
        // No Overdrive query: as before, adapter 0 with the Overdrive6 calls
        // (here no adapter at all), named by the first entry of ADL2's array.
        {L"AdlStandInNoCaps.dll", AdlCurrentStatusGet, 0, L"Entry 2", nothingOnAdapterZero},
        {L"AdlStandInToday.dll", AdlCurrentStatusGet, 0, L"Entry 2", nothingOnAdapterZero},
        {L"AdlStandInNoQuery.dll", AdlShareMemoryRead, indexAt(1), L"Entry 1", everyFigure},
        {L"AdlStandInNoShareRead.dll", AdlQueryPMLog, indexAt(1), L"Entry 1", everyFigure},
        {L"AdlStandInNoVramUsage.dll", AdlShareMemoryRead, indexAt(1), L"Entry 1", noMemory},
        {L"AdlStandInNoMemoryInfo2.dll", AdlShareMemoryRead, indexAt(1), L"Entry 1", noMemory},
        // The choice from ADL2's own array, which lists the entries in
        // another order: absent, or there but failing.
        {L"AdlStandInNoAdapterInfoGet.dll", AdlShareMemoryRead, indexAt(1), L"Entry 1", everyFigure},
        {L"AdlStandIn.dll", AdlShareMemoryRead, indexAt(1), L"Entry 1", everyFigure, AdlAdapterInfoGet},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.library << " failing " << c.failing);
        play(c.library, 3, 1, 8);
        if (c.failing != noRead) adl().status[c.failing] = -1;
        {
            GpuAmd reader;
            ASSERT_TRUE(reader.init());
            EXPECT_EQ(reader.getName(), c.name);
            EXPECT_EQ(reader.getStats(), c.expected);
            for (AdlFunction f : sensorReads) EXPECT_EQ(adlSeen().calls[f], f == c.read ? 1 : 0) << "read " << f;
            EXPECT_EQ(adlSeen().adapterIndex[c.read], c.adapter);
        }
        // A partial set of the shared-memory calls is never begun.
        if (c.read != AdlShareMemoryRead) {
            EXPECT_EQ(adlSeen().calls[AdlDeviceCreate], 0);
        }
        expectAllGivenBack();
    }
}

TEST_F(AmdCards, ADL2sOwnArrayIsFreedOnceTheChoiceIsMade) {
    constexpr int entries = 5;
    auto liveArrays = [] { return liveAdapterArrays(entries); };
    struct Case {
        const wchar_t* library;
        AdlFunction failing;
    };
    for (const Case& c : {Case{L"AdlStandInNoAdapterInfoGet.dll", noRead}, Case{L"AdlStandIn.dll", AdlAdapterInfoGet}}) {
        SCOPED_TRACE(testing::Message() << c.library);
        play(c.library, entries, 3, 8);
        if (c.failing != noRead) adl().status[c.failing] = -1;
        int before = liveArrays();
        {
            GpuAmd reader;
            ASSERT_TRUE(reader.init());
            EXPECT_EQ(adlSeen().calls[AdlAdapterInfoX2Get], 1);
            EXPECT_EQ(liveArrays() - before, 0) << "the array of the choice";
            EXPECT_EQ(reader.getName(), L"Entry 3");
            EXPECT_EQ(reader.getStats(), everyFigure);
        }
        expectAllGivenBack();
    }
}

TEST_F(AmdCards, TheSharedMemoryIsStartedOnceAndEndedOnce) {
    auto liveLists = [] {
        // The sensor list comes from our allocator: 37 ints.
        int blocks = 0;
        _HEAPINFO entry{};
        while (_heapwalk(&entry) == _HEAPOK)
            if (entry._useflag == _USEDENTRY && entry._size == 37 * sizeof(int)) ++blocks;
        return blocks;
    };
    struct Case {
        const char* what;
        AdlFunction failing;  // noRead: none
        int supported;
        int creates, lists, starts, stops, destroys;
        AdlFunction read;
    };
    const Case cases[] = {
        {"started", noRead, 1, 1, 1, 1, 1, 1, AdlShareMemoryRead},
        {"start fails", AdlShareMemoryStart, 1, 1, 1, 1, 1, 1, AdlQueryPMLog},
        {"no sensor list", AdlSensorTypesGet, 1, 1, 1, 0, 0, 1, AdlQueryPMLog},
        {"no device", AdlDeviceCreate, 1, 1, 0, 0, 0, 0, AdlQueryPMLog},
        {"support fails", AdlShareMemorySupport, 1, 0, 0, 0, 0, 0, AdlQueryPMLog},
        {"not supported", noRead, 0, 0, 0, 0, 0, 0, AdlQueryPMLog},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        play(L"AdlStandIn.dll", 3, 1, 8, c.supported);
        if (c.failing != noRead) adl().status[c.failing] = -1;
        int listsBefore = liveLists();
        {
            GpuAmd reader;
            ASSERT_TRUE(reader.init());
            EXPECT_EQ(liveLists() - listsBefore, c.lists == 1 && c.failing != AdlSensorTypesGet ? 1 : 0);
            for (int i = 0; i < 4; ++i) EXPECT_EQ(reader.getStats(), everyFigure) << "call " << i;
            expectReadThrough(c.read, indexAt(1), 4);
            EXPECT_EQ(adlSeen().calls[AdlShareMemoryStart], c.starts);
            EXPECT_EQ(adlSeen().calls[AdlShareMemoryStop], 0);
            EXPECT_EQ(adlSeen().calls[AdlDeviceDestroy], 0);
        }
        EXPECT_EQ(adlSeen().calls[AdlDeviceCreate], c.creates);
        EXPECT_EQ(adlSeen().calls[AdlSensorTypesGet], c.lists);
        EXPECT_EQ(adlSeen().calls[AdlShareMemoryStart], c.starts);
        EXPECT_EQ(adlSeen().calls[AdlShareMemoryStop], c.stops);
        EXPECT_EQ(adlSeen().calls[AdlDeviceDestroy], c.destroys);
        EXPECT_EQ(liveLists(), listsBefore);
        // Session, then device, then context.
        if (c.stops) {
            EXPECT_LT(adlSeen().callSeq[AdlShareMemoryStop], adlSeen().callSeq[AdlDeviceDestroy]);
        }
        if (c.destroys) {
            EXPECT_LT(adlSeen().callSeq[AdlDeviceDestroy], adlSeen().callSeq[AdlDestroy]);
        }
        if (c.starts) {
            // AMD's sample: a sample a second, every sensor, option 0.
            EXPECT_EQ(adlSeen().startRate, 1000);
            EXPECT_EQ(adlSeen().startCount, -1);
            EXPECT_EQ(adlSeen().startOption, 0);
        }
        EXPECT_EQ(adlSeen().supportOption, 0);
        expectAllGivenBack();
    }
}

TEST_F(AmdCards, SensorsReachThePanelThroughEachRead) {
    // The conversions themselves are AmdFigures' table; here each read hands them on.
    struct Case {
        const char* what;
        const wchar_t* library;
        int shareMemory;
        AdlFunction read;
    };
    const Case cases[] = {
        {"shared memory", L"AdlStandIn.dll", 1, AdlShareMemoryRead},
        {"query", L"AdlStandIn.dll", 0, AdlQueryPMLog},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        play(c.library, 2, 1, 8, c.shareMemory);
        {
            GpuAmd reader;
            ASSERT_TRUE(reader.init());
            adl().sensor[1] = {1, 2600};
            adl().sensor[8] = {1, 71};
            adl().sensor[19] = {1, 65535};
            EXPECT_EQ(reader.getStats(), (GpuStats{0, 71, 25, 2'600'000, false, true, true, true}));
            adl().sensor[19] = {1, 99};
            adl().sensor[8] = {0, 71};
            EXPECT_EQ(reader.getStats(), (GpuStats{99, 0, 25, 2'600'000, true, false, true, true}));
            adl().status[c.read] = -1;
            EXPECT_EQ(reader.getStats(), memoryOnly);
            expectReadThrough(c.read, indexAt(1), 3);
        }
        expectAllGivenBack();
    }
}

TEST_F(AmdCards, VideoMemoryOrTodaysEmptyBar) {
    play(L"AdlStandIn.dll", 3, 1, 8);
    struct Case {
        AdlFunction failing;  // noRead: none
        int usedMb;
        long long bytes;
        uint32_t percent;
    };
    const Case cases[] = {
        {noRead, 2048, 8LL << 30, 25},
        {noRead, 6144, 8LL << 30, 75},
        {noRead, 9000, 8LL << 30, 0},  // more than the card has
        {AdlVramUsageGet, 2048, 8LL << 30, 0},
        {AdlMemoryInfo2Get, 2048, 8LL << 30, 0},
        {noRead, 2048, 0, 0},
    };
    GpuAmd reader;
    ASSERT_TRUE(reader.init());
    for (const Case& c : cases) {
        adl().vramUsedMb = c.usedMb;
        adl().memoryBytes = c.bytes;
        if (c.failing != noRead) adl().status[c.failing] = -8;
        GpuStats s = reader.getStats();
        EXPECT_EQ(s.memoryUsed, c.percent) << c.usedMb << " MB of " << c.bytes << ", failing " << c.failing;
        EXPECT_TRUE(s.hasMemoryUsed);
        EXPECT_TRUE(s.hasLoad && s.hasClock && s.hasTemperature);
        if (c.failing != noRead) adl().status[c.failing] = 0;
    }
}
