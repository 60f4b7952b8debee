#include "GpuFixture.h"
#include "GpuNvidia.h"

#include <string>
#include <vector>

using namespace gpustandin;

namespace {

class Nvidia : public GpuStandIns {
protected:
    void SetUp() override {
        GpuStandIns::SetUp();
        installNvidia();
    }
};

}  // namespace

TEST_F(Nvidia, InitFailuresCarryNvapisOwnDescription) {
    struct Case {
        const char* what;
        bool installed;
        NvFunction failing;  // NvFunctionCount: none
        int32_t status;
        uint32_t gpus;
        bool describable;
        const wchar_t* expected;
    };
    const Case cases[] = {
        {"no driver", false, NvFunctionCount, 0, 1, true, L"Failed to initialize Nvidia API: "},
        {"initialise fails", true, NvInitialize, -6, 1, true,
         L"Failed to initialize Nvidia API: NVAPI_NVIDIA_DEVICE_NOT_FOUND"},
        {"and so does the description", true, NvInitialize, -1, 1, false, L"Failed to initialize Nvidia API: "},
        {"no GPU", true, NvFunctionCount, 0, 0, true, L"Failed to get primary GPU: NVAPI_NVIDIA_DEVICE_NOT_FOUND"},
        {"enumeration fails", true, NvEnumPhysicalGpus, -104, 1, true,
         L"Failed to get primary GPU: NVAPI_NVIDIA_DEVICE_NOT_FOUND"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.installed) {
            ASSERT_TRUE(host.removeAll());
        }
        nvSeen() = {};
        for (int32_t& s : nv().status) s = 0;
        if (c.failing != NvFunctionCount) nv().status[c.failing] = c.status;
        if (!c.describable) nv().status[NvGetErrorMessage] = -1;
        nv().gpuCount = c.gpus;
        {
            GpuNvidia reader;
            EXPECT_FALSE(reader.init());
            EXPECT_EQ(reader.getErrorText(), c.expected);
        }
        if (c.installed) {
            EXPECT_EQ(nvSeen().describedStatus, c.failing == NvFunctionCount ? -6 : c.status);
            // NVAPI is unloaded even though it never initialised, and freed.
            EXPECT_EQ(nvSeen().calls[NvUnload], 1);
            EXPECT_EQ(nvSeen().module.attaches, 1);
            EXPECT_EQ(nvSeen().module.detaches, 1);
        } else {
            EXPECT_EQ(nvSeen().module.attaches, 0);
        }
        if (!c.installed) installNvidia();
    }
}

TEST_F(Nvidia, ReadsTheFirstGpuWithTheStatedStructureVersions) {
    // With 64 GPUs the enumeration fills its whole array.
    for (uint32_t gpus : {2u, 64u}) {
        SCOPED_TRACE(gpus);
        nvSeen() = {};
        nv().gpuCount = gpus;
        {
            GpuNvidia reader;
            ASSERT_TRUE(reader.init());
            EXPECT_EQ(reader.getName(), L"NVIDIA GeForce RTX 3070");
            GpuStats expected{37, 64, 25, 1'531'000, true, true, true, true};
            EXPECT_EQ(reader.getStats(), expected);
            EXPECT_EQ(reader.getStats(), expected);
        }
        const NvRecord& seen = nvSeen();
        for (NvFunction f : {NvGetFullName, NvGetDynamicPstatesInfoEx, NvGetThermalSettings, NvGetMemoryInfo,
                             NvGetAllClockFrequencies})
            EXPECT_EQ(seen.handle[f], nvHandle(0)) << "function " << f;
        EXPECT_EQ(seen.version[NvGetDynamicPstatesInfoEx], 0x00010048u);
        EXPECT_EQ(seen.version[NvGetThermalSettings], 0x00020044u);
        EXPECT_EQ(seen.version[NvGetMemoryInfo], 0x00030020u);
        EXPECT_EQ(seen.version[NvGetAllClockFrequencies], 0x00030108u);
        EXPECT_EQ(seen.clockType, 0u);
        EXPECT_EQ(seen.sensorIndex, 0u);
        EXPECT_EQ(seen.calls[NvGetDynamicPstatesInfoEx], 2);
        EXPECT_EQ(seen.unknownIds, 0);
        EXPECT_EQ(seen.callsWhileUninitialised, 0);
        EXPECT_EQ(seen.calls[NvUnload], 1);
        EXPECT_GT(seen.callSeq[NvUnload], seen.callSeq[NvGetAllClockFrequencies]);
        EXPECT_EQ(seen.module.detaches, 1);
    }
}

TEST_F(Nvidia, AFailingQueryLeavesTheOtherFigures) {
    struct Case {
        std::vector<NvFunction> failing;
        GpuStats expected;
    };
    const Case cases[] = {
        {{NvGetDynamicPstatesInfoEx}, {0, 64, 25, 1'531'000, false, true, true, true}},
        {{NvGetThermalSettings}, {37, 0, 25, 1'531'000, true, false, true, true}},
        {{NvGetMemoryInfo}, {37, 64, 0, 1'531'000, true, true, false, true}},
        {{NvGetAllClockFrequencies}, {37, 64, 25, 0, true, true, true, false}},
        {{NvGetDynamicPstatesInfoEx, NvGetThermalSettings, NvGetMemoryInfo, NvGetAllClockFrequencies}, {}},
    };
    GpuNvidia reader;
    ASSERT_TRUE(reader.init());
    for (const Case& c : cases) {
        for (NvFunction f : c.failing) nv().status[f] = -104;
        EXPECT_EQ(reader.getStats(), c.expected) << "failing first " << c.failing.front();
        for (NvFunction f : c.failing) nv().status[f] = 0;
    }
    // The failures were passing: the next cycle reads everything again.
    EXPECT_EQ(reader.getStats(), (GpuStats{37, 64, 25, 1'531'000, true, true, true, true}));
}

TEST_F(Nvidia, MemoryInUseIsTheTruncatedShareOfDedicatedMemory) {
    struct Case {
        uint32_t available, curAvailable;
        bool has;
        uint32_t percent;
    };
    const Case cases[] = {
        {8'388'608, 6'291'456, true, 25},
        {3, 1, true, 66},  // 66.67 truncated
        {4'194'304, 0, true, 100},
        {4'194'304, 4'194'304, true, 0},
        {0, 0, false, 0},  // a card without memory figures: no share, no division by zero
        {1'000, 1'001, false, 0},  // more free than there is: no share rather than a wrapped one
    };
    GpuNvidia reader;
    ASSERT_TRUE(reader.init());
    for (const Case& c : cases) {
        nv().available = c.available;
        nv().curAvailable = c.curAvailable;
        GpuStats s = reader.getStats();
        EXPECT_EQ(s.hasMemoryUsed, c.has) << c.available << "/" << c.curAvailable;
        EXPECT_EQ(s.memoryUsed, c.percent) << c.available << "/" << c.curAvailable;
        EXPECT_TRUE(s.hasLoad && s.hasTemperature && s.hasClock);
    }
}

TEST_F(Nvidia, TemperatureBelowZeroAndAbsurdLoadsStayInRange) {
    struct Case {
        int32_t temperature;
        uint32_t load;
        uint32_t shownTemperature, shownLoad;
    };
    const Case cases[] = {
        {64, 37, 64, 37},     {0, 0, 0, 0},
        {-1, 100, 0, 100},    {-40, 101, 0, 100},
        {INT32_MIN, UINT32_MAX, 0, 100}, {INT32_MAX, 50, static_cast<uint32_t>(INT32_MAX), 50},
    };
    GpuNvidia reader;
    ASSERT_TRUE(reader.init());
    for (const Case& c : cases) {
        nv().temperature = c.temperature;
        nv().load = c.load;
        GpuStats s = reader.getStats();
        EXPECT_EQ(s.temperature, c.shownTemperature) << c.temperature;
        EXPECT_EQ(s.load, c.shownLoad) << c.load;
        EXPECT_TRUE(s.hasTemperature && s.hasLoad);
    }
}

TEST_F(Nvidia, AFailedNameIsEmpty) {
    nv().status[NvGetFullName] = -101;
    GpuNvidia reader;
    ASSERT_TRUE(reader.init());
    EXPECT_EQ(reader.getName(), L"");
}

TEST_F(Nvidia, TextsThatFillTheirWholeFieldAreCutThere) {
    // All 64 bytes used, no terminator: nothing past the field is read.
    std::memset(nv().name, 'N', sizeof nv().name);
    std::memset(nv().description, 'D', sizeof nv().description);
    {
        GpuNvidia reader;
        ASSERT_TRUE(reader.init());
        EXPECT_EQ(reader.getName(), std::wstring(64, L'N'));
    }
    nv().status[NvInitialize] = -6;
    GpuNvidia failing;
    EXPECT_FALSE(failing.init());
    EXPECT_EQ(failing.getErrorText(), L"Failed to initialize Nvidia API: " + std::wstring(64, L'D'));
}
