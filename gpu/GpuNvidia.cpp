#include "GpuNvidia.h"

#include "TextUtil.h"

#include <algorithm>
#include <cstring>

namespace {

// NVAPI's short strings are terminated, but a full buffer is still read safely.
std::string shortText(const nvapi::ShortString text) {
    return std::string(text, strnlen(text, sizeof(nvapi::ShortString)));
}

}  // namespace

GpuNvidia::~GpuNvidia() {
    // Also after a failed init: the library may have loaded all the same.
    nvapi.unload();
}

bool GpuNvidia::check(nvapi::Status status, const wchar_t* message) {
    if (status == nvapi::Ok) return true;
    nvapi::ShortString description = {};
    if (nvapi.getErrorMessage(status, description) != nvapi::Ok) description[0] = '\0';
    errorText = std::wstring(message) + L": " + Tiravo::toWide(shortText(description));
    return false;
}

bool GpuNvidia::init() {
    if (!check(nvapi.initialize(), L"Failed to initialize Nvidia API")) return false;
    nvapi::PhysicalGpuHandle handles[nvapi::MaxPhysicalGpus] = {};
    uint32_t count = 0;
    // NVAPI itself fails when there is no NVIDIA GPU, so the count is not needed.
    if (!check(nvapi.enumPhysicalGpus(handles, &count), L"Failed to get primary GPU")) return false;
    if (identity.empty()) {
        gpuHandle = handles[0];
        return true;
    }
    std::vector<nvapi::PhysicalGpuHandle> found;
    std::vector<CardName> cards;
    if (enumerate(nvapi, found, cards))
        for (size_t i = 0; i < cards.size(); ++i)
            if (cards[i].identity == identity) {
                gpuHandle = found[i];
                return true;
            }
    errorText = L"The chosen NVIDIA GPU is not there";
    return false;
}

bool GpuNvidia::enumerate(nvapi::Library& nvapi, std::vector<nvapi::PhysicalGpuHandle>& handles,
                          std::vector<CardName>& cards) {
    nvapi::PhysicalGpuHandle all[nvapi::MaxPhysicalGpus] = {};
    uint32_t count = 0;
    if (nvapi.enumPhysicalGpus(all, &count) != nvapi::Ok) return false;
    count = std::min<uint32_t>(count, nvapi::MaxPhysicalGpus);
    std::vector<std::wstring> names;
    for (uint32_t i = 0; i < count; ++i) {
        nvapi::ShortString name = {};
        names.push_back(nvapi.getFullName(all[i], name) == nvapi::Ok ? Tiravo::toWide(shortText(name)) : L"");
    }
    std::vector<std::wstring> identities = nameIdentities(L"nvapi", names);
    handles.assign(all, all + count);
    cards.clear();
    for (uint32_t i = 0; i < count; ++i) cards.push_back({identities[i], names[i]});
    return true;
}

std::vector<CardName> GpuNvidia::listCards() {
    nvapi::Library nvapi;
    std::vector<nvapi::PhysicalGpuHandle> handles;
    std::vector<CardName> cards;
    if (nvapi.initialize() == nvapi::Ok) enumerate(nvapi, handles, cards);
    nvapi.unload();
    return cards;
}

GpuStats GpuNvidia::getStats() {
    GpuStats stats;

    nvapi::DynamicPstatesInfoEx pstates{};
    pstates.version = nvapi::DynamicPstatesInfoExVer;
    if (nvapi.getDynamicPstatesInfoEx(gpuHandle, &pstates) == nvapi::Ok) {
        stats.load = pstates.utilization[0].percentage > 100 ? 100 : pstates.utilization[0].percentage;
        stats.hasLoad = true;
    }

    nvapi::ThermalSettings thermal{};
    thermal.version = nvapi::ThermalSettingsVer2;
    if (nvapi.getThermalSettings(gpuHandle, 0, &thermal) == nvapi::Ok) {
        // Below freezing the figure shows 0 rather than wrapping round.
        int32_t degrees = thermal.sensor[0].currentTemp;
        stats.temperature = degrees < 0 ? 0u : static_cast<uint32_t>(degrees);
        stats.hasTemperature = true;
    }

    nvapi::DisplayDriverMemoryInfo memory{};
    memory.version = nvapi::DisplayDriverMemoryInfoVer3;
    // A card that reports no video memory, or more free than it has, gives
    // no meaningful share in use.
    if (nvapi.getMemoryInfo(gpuHandle, &memory) == nvapi::Ok && memory.availableDedicatedVideoMemory != 0 &&
        memory.curAvailableDedicatedVideoMemory <= memory.availableDedicatedVideoMemory) {
        uint32_t available = memory.availableDedicatedVideoMemory;
        uint32_t used = available - memory.curAvailableDedicatedVideoMemory;
        stats.memoryUsed = static_cast<uint32_t>(static_cast<double>(used) / available * 100.0);
        stats.hasMemoryUsed = true;
    }

    nvapi::ClockFrequencies clocks{};
    clocks.version = nvapi::ClockFrequenciesVer3;
    clocks.clockType = nvapi::CurrentFrequencies;
    if (nvapi.getAllClockFrequencies(gpuHandle, &clocks) == nvapi::Ok) {
        stats.clock = clocks.domain[0].frequency;
        stats.hasClock = true;
    }
    return stats;
}

std::wstring GpuNvidia::getName() {
    nvapi::ShortString name = {};
    if (nvapi.getFullName(gpuHandle, name) != nvapi::Ok) return {};
    return Tiravo::toWide(shortText(name));
}
