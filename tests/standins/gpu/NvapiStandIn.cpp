// Stand-in for the NVIDIA driver's nvapi64.dll: one export, the query by id,
// with answers and a record in the test's shared block.
#include "StandInBlock.h"

#include <cstring>

using namespace gpustandin;

namespace {

Block* shared = nullptr;
// Without a block from a test: a driver that finds no NVIDIA GPU.
Block fallback = [] {
    Block b{};
    b.nv.status[NvInitialize] = -6;
    return b;
}();
Block* block = &fallback;
// NVAPI counts its initialisations: each Unload gives one back.
int initialisations = 0;

NvConfig& config() { return block->nv; }
NvRecord& seen() { return block->nvSeen; }

int32_t enter(NvFunction f) {
    ++seen().calls[f];
    seen().callSeq[f] = ++block->seq;
    return config().status[f];
}

uint32_t gpuOf(void* handle) {
    return static_cast<uint32_t>((reinterpret_cast<uint64_t>(handle) - nvHandle(0)) / 0x10u);
}

// A GPU query: records handle and version, and answers -4 before Initialize
// and -9 for a structure version other than the expected one.
int32_t enterQuery(NvFunction f, void* handle, const uint32_t* versionField, uint32_t expected) {
    int32_t status = enter(f);
    seen().handle[f] = reinterpret_cast<uint64_t>(handle);
    if (versionField) seen().version[f] = *versionField;
    if (initialisations <= 0) {
        ++seen().callsWhileUninitialised;
        return -4;
    }
    if (status != 0) return status;
    if (versionField && *versionField != expected) return -9;
    if (handle && gpuOf(handle) >= config().gpuCount) return -10;  // handle invalidated
    return 0;
}

// GPU i's own figures, when the test gave it some.
const NvGpu* own(void* handle) {
    uint32_t i = gpuOf(handle);
    return i < nvOwnGpus && config().gpu[i].own ? &config().gpu[i] : nullptr;
}

void putText(char* out, const char* text) {
    std::memset(out, 0, 64);
    std::memcpy(out, text, strnlen(text, 64));
}

int32_t __cdecl nvInitialize() {
    int32_t status = enter(NvInitialize);
    if (status == 0) ++initialisations;
    return status;
}

int32_t __cdecl nvUnload() {
    int32_t status = enter(NvUnload);
    if (initialisations > 0) --initialisations;
    return status;
}

int32_t __cdecl nvGetErrorMessage(int32_t status, char* description) {
    int32_t own = enter(NvGetErrorMessage);
    seen().describedStatus = status;
    if (own != 0) return own;
    putText(description, config().description);
    return 0;
}

int32_t __cdecl nvEnumPhysicalGpus(void** handles, uint32_t* count) {
    int32_t status = enterQuery(NvEnumPhysicalGpus, nullptr, nullptr, 0);
    if (status != 0) return status;
    uint32_t n = config().gpuCount > 64 ? 64 : config().gpuCount;
    for (uint32_t i = 0; i < n; ++i) handles[i] = reinterpret_cast<void*>(nvHandle(i));
    *count = n;
    return n == 0 ? -6 : 0;
}

int32_t __cdecl nvGetFullName(void* gpu, char* name) {
    int32_t status = enterQuery(NvGetFullName, gpu, nullptr, 0);
    if (status != 0) return status;
    putText(name, own(gpu) ? own(gpu)->name : config().name);
    return 0;
}

struct Pair {
    uint32_t present;
    uint32_t value;
};

int32_t __cdecl nvGetDynamicPstatesInfoEx(void* gpu, uint32_t* info) {
    int32_t status = enterQuery(NvGetDynamicPstatesInfoEx, gpu, info, 0x10048);
    if (status != 0) return status;
    info[1] = 1;  // dynamic P-states enabled
    Pair* utilization = reinterpret_cast<Pair*>(info + 2);
    utilization[0] = {1, own(gpu) ? own(gpu)->load : config().load};
    utilization[1] = {1, 3};  // frame buffer
    utilization[2] = {1, 1};  // video engine
    return 0;
}

int32_t __cdecl nvGetThermalSettings(void* gpu, uint32_t sensorIndex, uint32_t* settings) {
    int32_t status = enterQuery(NvGetThermalSettings, gpu, settings, 0x20044);
    seen().sensorIndex = sensorIndex;
    if (status != 0) return status;
    settings[1] = 1;                                       // one sensor
    settings[2 + 0] = 1;                                   // internal controller
    settings[2 + 3] = static_cast<uint32_t>(own(gpu) ? own(gpu)->temperature : config().temperature);
    settings[2 + 4] = 1;                                   // target: GPU
    return 0;
}

int32_t __cdecl nvGetMemoryInfo(void* gpu, uint32_t* info) {
    int32_t status = enterQuery(NvGetMemoryInfo, gpu, info, 0x30020);
    if (status != 0) return status;
    info[1] = config().dedicated;
    info[2] = config().available;
    info[3] = 0;
    info[4] = 0;
    info[5] = config().curAvailable;
    info[6] = 0;
    info[7] = 0;
    return 0;
}

int32_t __cdecl nvGetAllClockFrequencies(void* gpu, uint32_t* clocks) {
    int32_t status = enterQuery(NvGetAllClockFrequencies, gpu, clocks, 0x30108);
    seen().clockType = clocks[1] & 0xF;
    if (status != 0) return status;
    Pair* domain = reinterpret_cast<Pair*>(clocks + 2);
    domain[0] = {1, own(gpu) ? own(gpu)->clock : config().clock};
    domain[4] = {1, 5'001'000};  // memory
    return 0;
}

}  // namespace

extern "C" __declspec(dllexport) void* __cdecl nvapi_QueryInterface(uint32_t id) {
    switch (id) {
        case 0x0150E828: return reinterpret_cast<void*>(nvInitialize);
        case 0xD22BDD7E: return reinterpret_cast<void*>(nvUnload);
        case 0x6C2D048C: return reinterpret_cast<void*>(nvGetErrorMessage);
        case 0xE5AC921F: return reinterpret_cast<void*>(nvEnumPhysicalGpus);
        case 0xCEEE8E9F: return reinterpret_cast<void*>(nvGetFullName);
        case 0x60DED2ED: return reinterpret_cast<void*>(nvGetDynamicPstatesInfoEx);
        case 0xE3640A56: return reinterpret_cast<void*>(nvGetThermalSettings);
        case 0x07F9B368: return reinterpret_cast<void*>(nvGetMemoryInfo);
        case 0xDCB616C3: return reinterpret_cast<void*>(nvGetAllClockFrequencies);
        default: ++seen().unknownIds; return nullptr;
    }
}

extern "C" BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, void*) {
    onDllMain(reason, self, shared, block, []() -> ModuleRecord& { return seen().module; });
    return TRUE;
}
