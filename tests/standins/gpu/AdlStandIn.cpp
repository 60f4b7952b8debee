// Stand-in for AMD's atiadlxx.dll: the ADL2 entry points the AMD reader
// resolves, with answers and a record in the test's shared block. Built
// again without some entry points, as drivers that lack them
// (ADL_NO_ACTIVE_GET, ADL_NO_CAPS, ADL_NO_QUERY, ADL_NO_SHARE_READ,
// ADL_NO_VRAM_USAGE, ADL_NO_MEMORY_INFO2, ADL_NO_ADAPTER_INFO_GET;
// ADL_TODAY: only the seven the reader has always needed).
#include "StandInBlock.h"

#include <algorithm>
#include <cstring>

#ifdef ADL_TODAY
#define ADL_NO_CAPS
#define ADL_NO_QUERY
#define ADL_NO_SHARE_MEMORY
#define ADL_NO_VRAM_USAGE
#define ADL_NO_MEMORY_INFO2
#define ADL_NO_ADAPTER_INFO_GET
#endif

using namespace gpustandin;

namespace {

constexpr int adapterInfoSize = 1572;
constexpr int busNumberOffset = 264;
constexpr int vendorOffset = 276;
constexpr int adapterNameOffset = 280;
constexpr int displayNameOffset = 536;
constexpr int presentOffset = 792;
constexpr int pnpOffset = 1312;
constexpr int pmlogOutputSize = 2052;
constexpr int disabledAdapter = -10;

Block* shared = nullptr;
// Without a block from a test: a driver with no AMD adapter.
Block fallback{};
Block* block = &fallback;

using MallocFn = void*(__stdcall*)(int);
MallocFn allocate = nullptr;
// Contexts are addresses inside this array; a reader's and a listing's may
// be live together, as ADL2 allows.
char contexts[16];
bool live[16];
int nextContext = 0;

bool isLive(void* context) {
    char* c = static_cast<char*>(context);
    return c >= contexts && c < contexts + sizeof contexts && live[c - contexts];
}

// The shared-memory read: one device and one session at a time.
[[maybe_unused]] unsigned int nextDevice = 0x5000;
[[maybe_unused]] unsigned int liveDevice = 0;
[[maybe_unused]] char sessionArea[64];
[[maybe_unused]] void* sessionMemory = nullptr;

AdlConfig& config() { return block->adl; }
AdlRecord& seen() { return block->adlSeen; }

int enter(AdlFunction f, void* context, int adapterIndex = -1) {
    ++seen().calls[f];
    seen().callSeq[f] = ++block->seq;
    seen().adapterIndex[f] = adapterIndex;
    if (f != AdlCreate && !isLive(context)) {
        ++seen().badContextCalls;
        return -2;
    }
    return config().status[f];
}

// A call about the card's sensors: only the adapter that has them answers.
[[maybe_unused]] int enterCard(AdlFunction f, void* context, int adapterIndex) {
    int status = enter(f, context, adapterIndex);
    if (status == 0 && adapterIndex != config().card) return disabledAdapter;
    return status;
}

void writeInt(char* at, int32_t value) { std::memcpy(at, &value, sizeof value); }

// The entry of an adapter index; -1 for none.
int entryOf(int adapterIndex) {
    int i = adapterIndex - config().indexOffset;
    return i >= 0 && i < adlMaxEntries ? i : -1;
}

void fillEntry(char* element, int i) {
    std::memset(element, 0, adapterInfoSize);
    writeInt(element, adapterInfoSize);
    writeInt(element + 4, i + config().indexOffset);
    std::memcpy(element + displayNameOffset, "\\\\.\\DISPLAY1", 12);
    if (i < adlMaxEntries) {
        const AdlEntry& e = config().entry[i];
        writeInt(element + busNumberOffset, e.bus ? e.bus - 1 : i);
        writeInt(element + busNumberOffset + 4, e.slot);
        writeInt(element + busNumberOffset + 8, e.function);
        std::memcpy(element + pnpOffset, e.pnp, strnlen(e.pnp, sizeof e.pnp));
        writeInt(element + vendorOffset, e.vendorId);
        writeInt(element + presentOffset, e.present);
        if (e.name[0]) {
            std::memcpy(element + adapterNameOffset, e.name, strnlen(e.name, sizeof e.name));
            return;
        }
    }
    uint32_t n = config().nameBytes > 256 ? 256 : config().nameBytes;
    std::memcpy(element + adapterNameOffset, config().name, n);
}

[[maybe_unused]] bool zeroed(const void* data, size_t bytes) {
    const auto* p = static_cast<const unsigned char*>(data);
    return std::all_of(p, p + bytes, [](unsigned char c) { return c == 0; });
}

[[maybe_unused]] void fillPMLog(void* out) {
    char* data = static_cast<char*>(out);
    if (!zeroed(data, pmlogOutputSize)) ++seen().dirtyOutputs;
    writeInt(data, pmlogOutputSize);
    for (int i = 0; i < adlSensors; ++i) {
        writeInt(data + 4 + 8 * i, config().sensor[i].supported);
        writeInt(data + 8 + 8 * i, config().sensor[i].value);
    }
}

}  // namespace

extern "C" {

__declspec(dllexport) int ADL2_Main_Control_Create(MallocFn callback, int enumConnected, void** context) {
    int status = enter(AdlCreate, nullptr);
    seen().enumConnected = enumConnected;
    seen().callbackGiven = callback != nullptr;
    if (status != 0) return status;
    if (!callback) return -9;
    allocate = callback;
    int at = nextContext++ % static_cast<int>(sizeof contexts);
    live[at] = true;
    *context = &contexts[at];
    ++seen().liveContexts;
    return 0;
}

__declspec(dllexport) int ADL2_Main_Control_Destroy(void* context) {
    int status = enter(AdlDestroy, context);
    if (isLive(context)) {
        live[static_cast<char*>(context) - contexts] = false;
        --seen().liveContexts;
    }
    return status;
}

#ifndef ADL_NO_ACTIVE_GET
__declspec(dllexport) int ADL2_Adapter_Active_Get(void* context, int adapterIndex, int* active) {
    int status = enter(AdlActiveGet, context, adapterIndex);
    if (status == 0) *active = entryOf(adapterIndex) >= 0 ? config().entry[entryOf(adapterIndex)].active : 0;
    return status;
}
#endif

__declspec(dllexport) int ADL2_Adapter_AdapterInfoX2_Get(void* context, void** info) {
    int status = enter(AdlAdapterInfoX2Get, context);
    if (status != 0) return status;
    int entries = std::max(config().infoEntries, config().adapters);
    if (entries <= 0) return -1;
    char* array = static_cast<char*>(allocate(entries * adapterInfoSize));
    if (!array) return -1;
    for (int i = 0; i < entries; ++i)
        fillEntry(array + i * adapterInfoSize, config().x2Reversed ? entries - 1 - i : i);
    seen().infoBlock = reinterpret_cast<uint64_t>(array);
    *info = array;
    return 0;
}

__declspec(dllexport) int ADL2_Overdrive6_Temperature_Get(void* context, int adapterIndex, int* millidegrees) {
    int status = enterCard(AdlTemperatureGet, context, adapterIndex);
    if (status == 0) *millidegrees = config().millidegrees;
    return status;
}

__declspec(dllexport) int ADL2_Overdrive6_CurrentStatus_Get(void* context, int adapterIndex, int* current) {
    int status = enterCard(AdlCurrentStatusGet, context, adapterIndex);
    if (status != 0) return status;
    const int values[9] = {config().engineClock, 87500, config().activity, 2, 16, 16, 16, 0, 0};
    std::memcpy(current, values, sizeof values);
    return 0;
}

__declspec(dllexport) int ADL2_Adapter_NumberOfAdapters_Get(void* context, int* count) {
    int status = enter(AdlNumberOfAdaptersGet, context);
    if (status == 0) *count = config().adapters;
    return status;
}

#ifndef ADL_NO_ADAPTER_INFO_GET
__declspec(dllexport) int ADL2_Adapter_AdapterInfo_Get(void* context, void* buffer, int bufferBytes) {
    int status = enter(AdlAdapterInfoGet, context);
    seen().infoBytes = bufferBytes;
    if (status != 0) return status;
    if (!buffer || bufferBytes < adapterInfoSize) return -3;
    int entries = std::min(bufferBytes / adapterInfoSize, std::max(config().infoEntries, config().adapters));
    for (int i = 0; i < entries; ++i) fillEntry(static_cast<char*>(buffer) + i * adapterInfoSize, i);
    return 0;
}
#endif

#ifndef ADL_NO_CAPS
__declspec(dllexport) int ADL2_Overdrive_Caps(void* context, int adapterIndex, int* supported, int* enabled,
                                              int* version) {
    int status = enter(AdlOverdriveCaps, context, adapterIndex);
    if (status != 0) return status;
    if (entryOf(adapterIndex) < 0) return -3;
    const AdlEntry& e = config().entry[entryOf(adapterIndex)];
    if (e.capsStatus != 0) return e.capsStatus;
    *supported = 1;
    *enabled = 1;
    *version = e.overdriveVersion;
    return 0;
}
#endif

#ifndef ADL_NO_QUERY
__declspec(dllexport) int ADL2_New_QueryPMLogData_Get(void* context, int adapterIndex, void* data) {
    int status = enterCard(AdlQueryPMLog, context, adapterIndex);
    if (status == 0) fillPMLog(data);
    return status;
}
#endif

#ifndef ADL_NO_SHARE_MEMORY
__declspec(dllexport) int ADL2_Overdrive8_PMLog_ShareMemory_Support(void* context, int adapterIndex, int* supported,
                                                                    int option) {
    int status = enterCard(AdlShareMemorySupport, context, adapterIndex);
    seen().supportOption = option;
    if (status == 0) *supported = config().shareMemorySupported;
    return status;
}

__declspec(dllexport) int ADL2_Device_PMLog_Device_Create(void* context, int adapterIndex, unsigned int* device) {
    int status = enterCard(AdlDeviceCreate, context, adapterIndex);
    if (status != 0) return status;
    if (liveDevice != 0) ++seen().badDeviceCalls;  // a second device while one lives
    liveDevice = *device = ++nextDevice;
    ++seen().liveDevices;
    return 0;
}

__declspec(dllexport) int ADL2_Device_PMLog_Device_Destroy(void* context, unsigned int device) {
    int status = enter(AdlDeviceDestroy, context);
    if (device == 0 || device != liveDevice) {
        ++seen().badDeviceCalls;
        return -3;
    }
    liveDevice = 0;
    --seen().liveDevices;
    return status;
}

__declspec(dllexport) int ADL2_Overdrive8_PMLogSenorType_Support_Get(void* context, int adapterIndex, int* count,
                                                                     int** sensorList) {
    int status = enterCard(AdlSensorTypesGet, context, adapterIndex);
    if (status != 0) return status;
    int n = config().sensorTypes;
    int* list = static_cast<int*>(allocate(n * static_cast<int>(sizeof(int))));
    if (!list) return -1;
    for (int i = 0; i < n; ++i) list[i] = i + 1;
    seen().sensorListBlock = reinterpret_cast<uint64_t>(list);
    *count = n;
    *sensorList = list;
    return 0;
}

__declspec(dllexport) int ADL2_Overdrive8_PMLog_ShareMemory_Start(void* context, int adapterIndex, int sampleRateMs,
                                                                  int count, int*, unsigned int* device,
                                                                  void** sharedMemory, int option) {
    int status = enterCard(AdlShareMemoryStart, context, adapterIndex);
    seen().startRate = sampleRateMs;
    seen().startCount = count;
    seen().startOption = option;
    if (!device || *device == 0 || *device != liveDevice) {
        ++seen().badDeviceCalls;
        return -3;
    }
    if (status != 0) return status;
    if (sessionMemory) ++seen().badDeviceCalls;  // started twice
    sessionMemory = *sharedMemory = sessionArea;
    ++seen().liveSessions;
    return 0;
}

#ifndef ADL_NO_SHARE_READ
__declspec(dllexport) int ADL2_Overdrive8_PMLog_ShareMemory_Read(void* context, int adapterIndex, int count,
                                                                 int* sensorList, void** sharedMemory, void* data) {
    int status = enterCard(AdlShareMemoryRead, context, adapterIndex);
    bool listed = count == config().sensorTypes && reinterpret_cast<uint64_t>(sensorList) == seen().sensorListBlock;
    if (!sessionMemory || !sharedMemory || *sharedMemory != sessionMemory || !listed) {
        ++seen().badReads;
        return -1;
    }
    if (status == 0) fillPMLog(data);
    return status;
}
#endif

__declspec(dllexport) int ADL2_Overdrive8_PMLog_ShareMemory_Stop(void* context, int adapterIndex,
                                                                 unsigned int* device) {
    int status = enterCard(AdlShareMemoryStop, context, adapterIndex);
    if (!device || *device == 0 || *device != liveDevice) {
        ++seen().badDeviceCalls;
        return -3;
    }
    // After a failed start there is no session to end; the call is still answered.
    if (sessionMemory) {
        sessionMemory = nullptr;
        --seen().liveSessions;
    }
    return status;
}
#endif

#ifndef ADL_NO_VRAM_USAGE
__declspec(dllexport) int ADL2_Adapter_VRAMUsage_Get(void* context, int adapterIndex, int* usedMegabytes) {
    int status = enterCard(AdlVramUsageGet, context, adapterIndex);
    if (status == 0) *usedMegabytes = config().vramUsedMb;
    return status;
}
#endif

#ifndef ADL_NO_MEMORY_INFO2
__declspec(dllexport) int ADL2_Adapter_MemoryInfo2_Get(void* context, int adapterIndex, void* info) {
    int status = enterCard(AdlMemoryInfo2Get, context, adapterIndex);
    if (status != 0) return status;
    char* out = static_cast<char*>(info);
    std::memset(out, 0, 296);
    int64_t bytes = config().memoryBytes;
    std::memcpy(out, &bytes, sizeof bytes);
    std::memcpy(out + 8, "GDDR6", 5);
    return 0;
}
#endif

}  // extern "C"

extern "C" BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, void*) {
    onDllMain(reason, self, shared, block, []() -> ModuleRecord& { return seen().module; });
    return TRUE;
}
