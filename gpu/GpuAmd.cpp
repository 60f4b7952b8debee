#include "GpuAmd.h"

#include "TextUtil.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

// ADL2 hands back memory it took from here; the caller frees it with free().
void* __stdcall adlAlloc(int size) { return size > 0 ? std::malloc(static_cast<size_t>(size)) : nullptr; }

// ADL2's figures are signed: below 0 they show 0 rather than wrapping round.
uint32_t notBelowZero(int64_t value, int64_t most) {
    if (value < 0) return 0;
    return static_cast<uint32_t>(value > most ? most : value);
}

struct FreeDeleter {
    void operator()(void* block) const { std::free(block); }
};

template <typename Fn>
bool entryPoint(HMODULE library, const char* name, Fn& fn) {
    fn = Tiravo::procAddress<Fn>(library, name);
    return fn != nullptr;
}

}  // namespace

GpuAmd::~GpuAmd() {
    if (adlContext && mainControlDestroy(adlContext) != adl::Ok) errorText = L"Failed to destroy ADL2 context";
}

bool GpuAmd::init() {
    // Only the driver's copy in the system folder: a DLL of the same name
    // beside the program or in the current folder is never loaded.
    library.reset(LoadLibraryExW(L"atiadlxx.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
    if (!library) {
        errorText = L"Could not load AMD DLL";
        return false;
    }
    HMODULE m = library.get();
    // Active_Get is never called, but a library without it is not one we know.
    if (!entryPoint(m, "ADL2_Main_Control_Create", mainControlCreate) ||
        !entryPoint(m, "ADL2_Main_Control_Destroy", mainControlDestroy) ||
        !entryPoint(m, "ADL2_Adapter_Active_Get", adapterActiveGet) ||
        !entryPoint(m, "ADL2_Adapter_AdapterInfoX2_Get", adapterInfoX2Get) ||
        !entryPoint(m, "ADL2_Overdrive6_Temperature_Get", overdrive6TemperatureGet) ||
        !entryPoint(m, "ADL2_Overdrive6_CurrentStatus_Get", overdrive6CurrentStatusGet) ||
        !entryPoint(m, "ADL2_Adapter_NumberOfAdapters_Get", numberOfAdaptersGet)) {
        errorText = L"AMD specific APIs are missing";
        return false;
    }
    if (mainControlCreate(adlAlloc, 1, &adlContext) != adl::Ok) {
        adlContext = nullptr;
        errorText = L"Failed to initialize ADL2 context";
        return false;
    }
    // On failure the context stays live; the destructor destroys it.
    if (numberOfAdaptersGet(adlContext, &adapterCount) != adl::Ok) {
        errorText = L"ADL2: Cannot get the number of adapters";
        return false;
    }
    if (adapterCount <= 0) {
        mainControlDestroy(adlContext);
        adlContext = nullptr;
        errorText = L"ADL2: No AMD card found";
        return false;
    }
    return true;
}

GpuStats GpuAmd::getStats() {
    GpuStats stats;
    adl::OD6CurrentStatus status{};
    if (overdrive6CurrentStatusGet(adlContext, 0, &status) == adl::Ok) {
        stats.load = notBelowZero(status.iActivityPercent, 100);
        stats.clock = notBelowZero(int64_t{status.iEngineClock} * 10, UINT32_MAX);  // 10 kHz units
        stats.hasLoad = true;
        stats.hasClock = true;
    }
    int millidegrees = 0;
    if (overdrive6TemperatureGet(adlContext, 0, &millidegrees) == adl::Ok) {
        stats.temperature = notBelowZero(millidegrees / 1000, INT32_MAX);
        stats.hasTemperature = true;
    }
    // No video-memory source here: an empty bar, never a fetch error.
    stats.memoryUsed = 0;
    stats.hasMemoryUsed = true;
    return stats;
}

std::wstring GpuAmd::getName() {
    adl::AdapterInfo* raw = nullptr;
    int result = adapterInfoX2Get(adlContext, &raw);
    std::unique_ptr<adl::AdapterInfo, FreeDeleter> info(raw);
    if (result != adl::Ok || !info) return L"AMD card name failed";
    // The name field may fill all its bytes without a terminator.
    const char* name = info->strAdapterName;
    return Tiravo::toWide(std::string(name, strnlen(name, adl::TextSize)));
}
