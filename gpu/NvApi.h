#pragma once
// The part of NVAPI the NVIDIA reader uses, declared from NVIDIA's published
// ids and layouts, and a loader for the driver's nvapi64.dll.

#include "ScopedWin.h"

#include <cstdint>

namespace nvapi {

using Status = int32_t;
constexpr Status Ok = 0;
constexpr Status LibraryNotFound = -2;
constexpr Status NoImplementation = -3;
constexpr Status ApiNotInitialized = -4;

struct PhysicalGpu;  // opaque to callers
using PhysicalGpuHandle = PhysicalGpu*;
constexpr int MaxPhysicalGpus = 64;
using ShortString = char[64];

constexpr uint32_t structVersion(uint32_t size, uint32_t version) { return size | (version << 16); }

struct DynamicPstatesInfoEx {
    uint32_t version;
    uint32_t flags;
    struct {
        uint32_t isPresent;  // bit 0
        uint32_t percentage;
    } utilization[8];  // 0 is the graphics engine
};
static_assert(sizeof(DynamicPstatesInfoEx) == 72);
constexpr uint32_t DynamicPstatesInfoExVer = structVersion(sizeof(DynamicPstatesInfoEx), 1);

struct ThermalSettings {
    uint32_t version;
    uint32_t count;
    struct {
        int32_t controller;
        int32_t defaultMinTemp;
        int32_t defaultMaxTemp;
        int32_t currentTemp;  // degrees Celsius
        int32_t target;
    } sensor[3];
};
static_assert(sizeof(ThermalSettings) == 68);
constexpr uint32_t ThermalSettingsVer2 = structVersion(sizeof(ThermalSettings), 2);

// All sizes in KB.
struct DisplayDriverMemoryInfo {
    uint32_t version;
    uint32_t dedicatedVideoMemory;
    uint32_t availableDedicatedVideoMemory;
    uint32_t systemVideoMemory;
    uint32_t sharedSystemMemory;
    uint32_t curAvailableDedicatedVideoMemory;
    uint32_t dedicatedVideoMemoryEvictionsSize;
    uint32_t dedicatedVideoMemoryEvictionCount;
};
static_assert(sizeof(DisplayDriverMemoryInfo) == 32);
constexpr uint32_t DisplayDriverMemoryInfoVer3 = structVersion(sizeof(DisplayDriverMemoryInfo), 3);

struct ClockFrequencies {
    uint32_t version;
    uint32_t clockType;  // bits 0-3; the rest reserved
    struct {
        uint32_t isPresent;  // bit 0
        uint32_t frequency;  // kHz
    } domain[32];  // 0 is the graphics clock
};
static_assert(sizeof(ClockFrequencies) == 264);
constexpr uint32_t ClockFrequenciesVer3 = structVersion(sizeof(ClockFrequencies), 3);
constexpr uint32_t CurrentFrequencies = 0;

// nvapi64.dll from the system folder, resolved through its one export. A call
// whose function the library lacks answers NoImplementation; any call before
// the library loaded answers LibraryNotFound (initialize) or ApiNotInitialized.
class Library {
public:
    Library() = default;
    ~Library() { unload(); }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    // Loads the library on first use, then NvAPI_Initialize.
    Status initialize();
    // NvAPI_Unload, then the library is freed; nothing when it never loaded.
    void unload();

    Status getErrorMessage(Status status, ShortString description);
    Status enumPhysicalGpus(PhysicalGpuHandle handles[MaxPhysicalGpus], uint32_t* count);
    Status getFullName(PhysicalGpuHandle gpu, ShortString name);
    Status getDynamicPstatesInfoEx(PhysicalGpuHandle gpu, DynamicPstatesInfoEx* info);
    Status getThermalSettings(PhysicalGpuHandle gpu, uint32_t sensorIndex, ThermalSettings* settings);
    Status getMemoryInfo(PhysicalGpuHandle gpu, DisplayDriverMemoryInfo* info);
    Status getAllClockFrequencies(PhysicalGpuHandle gpu, ClockFrequencies* clocks);

private:
    using QueryInterfaceFn = void*(__cdecl*)(uint32_t id);
    using VoidFn = Status(__cdecl*)();
    using ErrorMessageFn = Status(__cdecl*)(Status, ShortString);
    using EnumFn = Status(__cdecl*)(PhysicalGpuHandle*, uint32_t*);
    using NameFn = Status(__cdecl*)(PhysicalGpuHandle, ShortString);
    using PstatesFn = Status(__cdecl*)(PhysicalGpuHandle, DynamicPstatesInfoEx*);
    using ThermalFn = Status(__cdecl*)(PhysicalGpuHandle, uint32_t, ThermalSettings*);
    using MemoryFn = Status(__cdecl*)(PhysicalGpuHandle, DisplayDriverMemoryInfo*);
    using ClocksFn = Status(__cdecl*)(PhysicalGpuHandle, ClockFrequencies*);

    template <typename Fn>
    Fn resolve(uint32_t id) const;
    // The answer for a function the library does not provide.
    Status missing() const { return module ? NoImplementation : ApiNotInitialized; }

    Tiravo::UniqueModule module;
    QueryInterfaceFn queryInterface = nullptr;
    // Entry points the library lacks stay null.
    struct Functions {
        VoidFn initialize = nullptr;
        VoidFn unload = nullptr;
        ErrorMessageFn getErrorMessage = nullptr;
        EnumFn enumPhysicalGpus = nullptr;
        NameFn getFullName = nullptr;
        PstatesFn getDynamicPstatesInfoEx = nullptr;
        ThermalFn getThermalSettings = nullptr;
        MemoryFn getMemoryInfo = nullptr;
        ClocksFn getAllClockFrequencies = nullptr;
    } fn;
};

}  // namespace nvapi
