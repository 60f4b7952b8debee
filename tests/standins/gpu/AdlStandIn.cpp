// Stand-in for AMD's atiadlxx.dll: the ADL2 entry points the AMD reader
// resolves, with answers and a record in the test's shared block. Built a
// second time without ADL2_Adapter_Active_Get (ADL_NO_ACTIVE_GET).
#include "StandInBlock.h"

#include <cstring>

using namespace gpustandin;

namespace {

constexpr int adapterInfoSize = 1572;
constexpr int adapterNameOffset = 280;
constexpr int displayNameOffset = 536;

Block* shared = nullptr;
// Without a block from a test: a driver with no AMD adapter.
Block fallback{};
Block* block = &fallback;

using MallocFn = void*(__stdcall*)(int);
MallocFn allocate = nullptr;
// Contexts are addresses inside this array; one live at a time is enough.
char contexts[16];
int nextContext = 0;
void* liveContext = nullptr;

AdlConfig& config() { return block->adl; }
AdlRecord& seen() { return block->adlSeen; }

int enter(AdlFunction f, void* context, int adapterIndex = -1) {
    ++seen().calls[f];
    seen().callSeq[f] = ++block->seq;
    seen().adapterIndex[f] = adapterIndex;
    if (f != AdlCreate && (context == nullptr || context != liveContext)) {
        ++seen().badContextCalls;
        return -2;
    }
    return config().status[f];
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
    liveContext = &contexts[nextContext++ % sizeof contexts];
    *context = liveContext;
    ++seen().liveContexts;
    return 0;
}

__declspec(dllexport) int ADL2_Main_Control_Destroy(void* context) {
    int status = enter(AdlDestroy, context);
    if (context == liveContext && context) {
        liveContext = nullptr;
        --seen().liveContexts;
    }
    return status;
}

#ifndef ADL_NO_ACTIVE_GET
__declspec(dllexport) int ADL2_Adapter_Active_Get(void* context, int adapterIndex, int* active) {
    int status = enter(AdlActiveGet, context, adapterIndex);
    if (status == 0) *active = 1;
    return status;
}
#endif

__declspec(dllexport) int ADL2_Adapter_AdapterInfoX2_Get(void* context, void** info) {
    int status = enter(AdlAdapterInfoX2Get, context);
    if (status != 0) return status;
    int entries = config().infoEntries;
    if (entries <= 0) return -1;
    char* array = static_cast<char*>(allocate(entries * adapterInfoSize));
    if (!array) return -1;
    std::memset(array, 0, static_cast<size_t>(entries) * adapterInfoSize);
    for (int i = 0; i < entries; ++i) {
        char* element = array + i * adapterInfoSize;
        int32_t header[2] = {adapterInfoSize, i};
        std::memcpy(element, header, sizeof header);
        std::memcpy(element + displayNameOffset, "\\\\.\\DISPLAY1", 12);
    }
    uint32_t n = config().nameBytes > 256 ? 256 : config().nameBytes;
    std::memcpy(array + adapterNameOffset, config().name, n);
    seen().infoBlock = reinterpret_cast<uint64_t>(array);
    *info = array;
    return 0;
}

__declspec(dllexport) int ADL2_Overdrive6_Temperature_Get(void* context, int adapterIndex, int* millidegrees) {
    int status = enter(AdlTemperatureGet, context, adapterIndex);
    if (status == 0) *millidegrees = config().millidegrees;
    return status;
}

__declspec(dllexport) int ADL2_Overdrive6_CurrentStatus_Get(void* context, int adapterIndex, int* current) {
    int status = enter(AdlCurrentStatusGet, context, adapterIndex);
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

}  // extern "C"

extern "C" BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, void*) {
    onDllMain(reason, self, shared, block, []() -> ModuleRecord& { return seen().module; });
    return TRUE;
}
