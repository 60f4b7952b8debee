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
    // Newer drivers'; the stand-in's variants leave some of them out.
    AdlOverdriveCaps,
    AdlQueryPMLog,
    AdlShareMemorySupport,
    AdlDeviceCreate,
    AdlDeviceDestroy,
    AdlSensorTypesGet,
    AdlShareMemoryStart,
    AdlShareMemoryRead,
    AdlShareMemoryStop,
    AdlVramUsageGet,
    AdlMemoryInfo2Get,
    AdlAdapterInfoGet,
    AdlFunctionCount
};

constexpr int adlMaxEntries = 8;
constexpr int adlSensors = 32;  // PMLog sensors 0..31 are played; the rest read unsupported
constexpr int adlAmdVendor = 1002;

// One AdapterInfo entry, at its place in AdapterInfo_Get's list.
struct AdlEntry {
    int32_t vendorId;          // iVendorID
    int32_t present;           // iPresent
    int32_t active;            // what Active_Get answers
    int32_t capsStatus;        // what Overdrive_Caps returns
    int32_t overdriveVersion;  // and the version it writes
    char name[64];             // strAdapterName; empty: the common name
    int32_t bus = 0;           // iBusNumber + 1; 0: the entry's place in the list
    int32_t slot = 0;          // iDeviceNumber and iFunctionNumber
    int32_t function = 0;
    char pnp[64] = {};         // strPNPString
};

struct AdlSensor {
    int32_t supported;
    int32_t value;
};

// The handle the stand-in gives GPU i.
inline uint64_t nvHandle(uint32_t i) { return 0x4E560000u + i * 0x10u; }

constexpr int nvOwnGpus = 4;

// What GPU i answers instead of the common figures, when own is set.
struct NvGpu {
    int32_t own;
    char name[64];
    uint32_t load;
    int32_t temperature;
    uint32_t clock;  // kHz
};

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
    // GPUs of their own; a handle past gpuCount answers -10 (a card taken out).
    NvGpu gpu[nvOwnGpus];
};

struct AdlConfig {
    int32_t status[AdlFunctionCount];
    int32_t adapters;       // NumberOfAdapters
    int32_t infoEntries;    // elements of the AdapterInfo array handed back (at least adapters)
    int32_t millidegrees;   // Overdrive6 temperature
    int32_t engineClock;    // 10 kHz units
    int32_t activity;       // percent
    char name[256];         // strAdapterName of every entry without a name of its own
    uint32_t nameBytes;     // bytes of name copied; 256 leaves no terminator
    AdlEntry entry[adlMaxEntries];
    int32_t card;  // the adapter index that has sensors; the others answer -10 (disabled)
    // ADL2's adapter indexes need not be places in its lists: entry i has
    // adapter index i + indexOffset, and with x2Reversed the X2 array lists
    // the entries last first.
    int32_t indexOffset;
    int32_t x2Reversed;
    // The PMLog sensors, as the query and the shared memory give them.
    AdlSensor sensor[adlSensors];
    int32_t shareMemorySupported;
    int32_t sensorTypes;    // sensors SenorType_Support_Get lists
    int32_t vramUsedMb;
    int64_t memoryBytes;    // MemoryInfo2's iMemorySize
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
    int32_t infoBytes;   // buffer size given to AdapterInfo_Get
    // The shared-memory read's life.
    int32_t liveDevices;       // created and not yet destroyed
    int32_t liveSessions;      // started and not yet stopped
    int32_t badDeviceCalls;    // Start, Stop or Destroy with a device never created or gone
    int32_t badReads;          // a Read outside a session, or with other memory, count or list than given
    int32_t dirtyOutputs;      // PMLog outputs handed in not zeroed
    uint64_t sensorListBlock;  // the list SenorType_Support_Get last handed out
    int32_t startRate;         // Start's sample rate, count and option
    int32_t startCount;
    int32_t startOption;
    int32_t supportOption;     // ShareMemory_Support's option
};

struct Block {
    int32_t seq;  // last sequence number given out; events in both DLLs share it
    NvConfig nv;
    AdlConfig adl;
    NvRecord nvSeen;
    AdlRecord adlSeen;
};

}  // namespace gpustandin
