#pragma once
// What the NVAPI and ADL2 stand-ins answer and what they saw. The block lives
// in a named file mapping owned by the test (its name in the environment
// variable below), so it outlasts the stand-in DLLs being unloaded, and
// other processes that load a stand-in meanwhile see no card and record
// nothing.

#include <cstdint>

namespace gpustandin {

constexpr wchar_t blockVariable[] = L"PENDRAVINE_GPU_STANDIN";

enum NvFunction : int {
    NvInitialize,
    NvUnload,
    NvGetErrorMessage,
    NvEnumPhysicalGpus,
    NvGetFullName,
    NvGetDynamicPstatesInfoEx,
    NvGetThermalSettings,
    NvGetMemoryInfo,
    NvGetAllClockFrequencies,
    NvFunctionCount
};

enum AdlFunction : int {
    AdlCreate,
    AdlDestroy,
    AdlActiveGet,
    AdlAdapterInfoX2Get,
    AdlTemperatureGet,
    AdlCurrentStatusGet,
    AdlNumberOfAdaptersGet,
    AdlFunctionCount
};

// The handle the stand-in gives GPU i.
inline uint64_t nvHandle(uint32_t i) { return 0x4E560000u + i * 0x10u; }

struct NvConfig {
    int32_t status[NvFunctionCount];  // what each function returns (when not 0, it writes nothing)
    uint32_t gpuCount;                // handles written by the enumeration, at most 64
    uint32_t load;
    int32_t temperature;
    uint32_t dedicated;  // memory in KB
    uint32_t available;
    uint32_t curAvailable;
    uint32_t clock;  // kHz
    char name[64];
    char description[64];  // NvAPI_GetErrorMessage's text for every status
};

struct AdlConfig {
    int32_t status[AdlFunctionCount];
    int32_t adapters;       // NumberOfAdapters
    int32_t infoEntries;    // elements of the AdapterInfo array handed back
    int32_t millidegrees;   // Overdrive6 temperature
    int32_t engineClock;    // 10 kHz units
    int32_t activity;       // percent
    char name[256];         // strAdapterName of element 0
    uint32_t nameBytes;     // bytes of name copied; 256 leaves no terminator
};

// One DLL instance's life in the process.
struct ModuleRecord {
    int32_t attaches;
    int32_t detaches;
    int32_t attachSeq;  // sequence numbers of the last attach and detach
    int32_t detachSeq;
    wchar_t path[260];  // file of the last instance attached
};

struct NvRecord {
    ModuleRecord module;
    int32_t calls[NvFunctionCount];
    int32_t callSeq[NvFunctionCount];   // of the last call
    uint32_t version[NvFunctionCount];  // version word of the last call's structure
    uint64_t handle[NvFunctionCount];   // GPU handle of the last call
    int32_t unknownIds;                 // nvapi_QueryInterface asked for an id it lacks
    int32_t describedStatus;            // status given to NvAPI_GetErrorMessage
    uint32_t clockType;
    uint32_t sensorIndex;
    int32_t callsWhileUninitialised;    // queries made outside Initialize..Unload
};

struct AdlRecord {
    ModuleRecord module;
    int32_t calls[AdlFunctionCount];
    int32_t callSeq[AdlFunctionCount];
    int32_t enumConnected;    // second argument of Create
    int32_t callbackGiven;    // Create got an allocation callback
    int32_t liveContexts;     // created and not yet destroyed
    int32_t badContextCalls;  // calls with a context that is not live
    int32_t adapterIndex[AdlFunctionCount];
    uint64_t infoBlock;  // the AdapterInfo array last handed back
};

struct Block {
    int32_t seq;  // last sequence number given out; events in both DLLs share it
    NvConfig nv;
    AdlConfig adl;
    NvRecord nvSeen;
    AdlRecord adlSeen;
};

}  // namespace gpustandin
