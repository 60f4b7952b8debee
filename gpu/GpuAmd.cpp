#include "GpuAmd.h"

#include "TextUtil.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using amd::notBelowZero;
using amd::SensorPath;

namespace {

// ADL2 hands back memory it took from here; the caller frees it with free().
void* __stdcall adlAlloc(int size) { return size > 0 ? std::malloc(static_cast<size_t>(size)) : nullptr; }

template <typename Fn>
bool entryPoint(HMODULE library, const char* name, Fn& fn) {
    fn = Tiravo::procAddress<Fn>(library, name);
    return fn != nullptr;
}

}  // namespace

GpuAmd::~GpuAmd() {
    // The session goes before its device, and both before the context. A
    // start that failed is stopped too: the driver may hold part of it.
    if (startTried) shareMemoryStop(adlContext, adapterIndex, &device);
    if (deviceCreated) pmlogDeviceDestroy(adlContext, device);
    sensorList.reset();
    if (adlContext && mainControlDestroy(adlContext) != adl::Ok) errorText = L"Failed to destroy ADL2 context";
}

bool GpuAmd::open() {
    // Only the driver's copy in the system folder: a DLL of the same name
    // beside the program or in the current folder is never loaded.
    library.reset(LoadLibraryExW(L"atiadlxx.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
    if (!library) {
        errorText = L"Could not load AMD DLL";
        return false;
    }
    HMODULE m = library.get();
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
    resolveOptional();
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

bool GpuAmd::init() {
    if (!open()) return false;
    chooseAdapter();
    if (!identity.empty() && !chosen) {
        errorText = L"The chosen AMD card is not there";
        return false;
    }
    bool started = overdriveVersion == 8 && startSharedMemory();
    path = amd::sensorPath(overdriveVersion, started, queryPMLogData != nullptr);
    return true;
}

std::vector<CardName> GpuAmd::listCards() {
    GpuAmd probe;
    std::vector<CardName> cards;
    if (!probe.open()) return cards;
    for (Usable& usable : probe.usableCards(probe.readEntries(), false)) cards.push_back(std::move(usable.card));
    return cards;
}

void GpuAmd::resolveOptional() {
    HMODULE m = library.get();
    entryPoint(m, "ADL2_Overdrive_Caps", overdriveCaps);
    entryPoint(m, "ADL2_New_QueryPMLogData_Get", queryPMLogData);
    // The shared-memory read needs all seven; a driver with part of them is read another way.
    bool shared = entryPoint(m, "ADL2_Overdrive8_PMLog_ShareMemory_Support", shareMemorySupport) &
                  entryPoint(m, "ADL2_Device_PMLog_Device_Create", pmlogDeviceCreate) &
                  entryPoint(m, "ADL2_Device_PMLog_Device_Destroy", pmlogDeviceDestroy) &
                  entryPoint(m, "ADL2_Overdrive8_PMLogSenorType_Support_Get", pmlogSensorTypes) &
                  entryPoint(m, "ADL2_Overdrive8_PMLog_ShareMemory_Start", shareMemoryStart) &
                  entryPoint(m, "ADL2_Overdrive8_PMLog_ShareMemory_Read", shareMemoryRead) &
                  entryPoint(m, "ADL2_Overdrive8_PMLog_ShareMemory_Stop", shareMemoryStop);
    if (!shared) shareMemorySupport = nullptr;
    entryPoint(m, "ADL2_Adapter_VRAMUsage_Get", vramUsageGet);
    entryPoint(m, "ADL2_Adapter_MemoryInfo2_Get", memoryInfo2Get);
    entryPoint(m, "ADL2_Adapter_AdapterInfo_Get", adapterInfoGet);
}

std::vector<adl::AdapterInfo> GpuAmd::readEntries() {
    // Into our own array where the driver can; the name's array stays getName's.
    std::vector<adl::AdapterInfo> entries(static_cast<size_t>(adapterCount));
    if (adapterInfoGet &&
        adapterInfoGet(adlContext, entries.data(), adapterCount * static_cast<int>(sizeof(adl::AdapterInfo))) ==
            adl::Ok)
        return entries;
    adl::AdapterInfo* raw = nullptr;
    int result = adapterInfoX2Get(adlContext, &raw);
    std::unique_ptr<adl::AdapterInfo, FreeDeleter> listed(raw);
    if (result != adl::Ok || !listed) return {};
    entries.assign(listed.get(), listed.get() + adapterCount);
    return entries;
}

// The name of an entry; the field may fill all its bytes without a terminator.
static std::wstring entryName(const adl::AdapterInfo& entry) {
    return Tiravo::toWide(std::string(entry.strAdapterName, strnlen(entry.strAdapterName, adl::TextSize)));
}

std::vector<GpuAmd::Usable> GpuAmd::usableCards(const std::vector<adl::AdapterInfo>& entries, bool firstOnly) {
    // ADL2 lists logical adapters per card, and cards no longer there.
    std::vector<Usable> usable;
    std::vector<std::wstring> unplacedNames;  // entries without a bus location are known by name
    for (const adl::AdapterInfo& entry : entries) {
        if (entry.iVendorID != adl::AmdVendorId || !entry.iPresent) continue;
        int active = 0;
        if (adapterActiveGet(adlContext, entry.iAdapterIndex, &active) != adl::Ok || !active) continue;
        int supported = 0, enabled = 0, version = 0;
        if (overdriveCaps && overdriveCaps(adlContext, entry.iAdapterIndex, &supported, &enabled, &version) != adl::Ok)
            continue;
        Usable card{entry.iAdapterIndex, version, {L"", entryName(entry)}};
        if (entry.iBusNumber < 0) {
            unplacedNames.push_back(card.card.name);
            card.card.identity = nameIdentities(L"adl", unplacedNames).back();
        } else {
            std::string pnp(entry.strPNPString, strnlen(entry.strPNPString, adl::TextSize));
            card.card.identity = pciIdentity(entry.iVendorID, pciDeviceOf(pnp), entry.iBusNumber,
                                             entry.iDeviceNumber, entry.iFunctionNumber);
        }
        bool known = false;
        for (const Usable& u : usable) known = known || u.card.identity == card.card.identity;
        if (known) continue;
        usable.push_back(std::move(card));
        if (firstOnly) break;
    }
    return usable;
}

void GpuAmd::chooseAdapter() {
    // A driver without the Overdrive query keeps adapter 0 and the Overdrive6
    // reads, unless a card was chosen.
    if (!overdriveCaps && identity.empty()) return;
    // Automatic takes the first usable card, ADL's own order, and asks the
    // driver about no further entries; a chosen card is looked for among all.
    for (Usable& card : usableCards(readEntries(), identity.empty())) {
        if (!identity.empty() && card.card.identity != identity) continue;
        adapterIndex = card.adapterIndex;
        overdriveVersion = card.overdriveVersion;
        chosen = true;
        chosenName = std::move(card.card.name);
        return;
    }
}

bool GpuAmd::startSharedMemory() {
    int supported = 0;
    if (!shareMemorySupport || shareMemorySupport(adlContext, adapterIndex, &supported, 0) != adl::Ok || !supported)
        return false;
    if (pmlogDeviceCreate(adlContext, adapterIndex, &device) != adl::Ok) return false;
    deviceCreated = true;
    int* list = nullptr;
    int result = pmlogSensorTypes(adlContext, adapterIndex, &sensorCount, &list);
    sensorList.reset(list);
    if (result != adl::Ok) return false;
    // As AMD's sample: a sample a second, every sensor.
    startTried = true;
    return shareMemoryStart(adlContext, adapterIndex, 1000, -1, nullptr, &device, &sharedMemory, 0) == adl::Ok;
}

GpuStats GpuAmd::getStats() {
    GpuStats stats;
    switch (path) {
    case SensorPath::Overdrive6:
        readOverdrive6(stats);
        break;
    case SensorPath::SharedMemory: {
        adl::PMLogDataOutput data{};
        if (shareMemoryRead(adlContext, adapterIndex, sensorCount, sensorList.get(), &sharedMemory, &data) ==
            adl::Ok)
            amd::applyPMLog(data, stats);
        break;
    }
    case SensorPath::PMLogQuery: {
        adl::PMLogDataOutput data{};
        if (queryPMLogData(adlContext, adapterIndex, &data) == adl::Ok) amd::applyPMLog(data, stats);
        break;
    }
    case SensorPath::None:
        break;
    }
    readVideoMemory(stats);
    return stats;
}

void GpuAmd::readOverdrive6(GpuStats& stats) {
    adl::OD6CurrentStatus status{};
    if (overdrive6CurrentStatusGet(adlContext, adapterIndex, &status) == adl::Ok) {
        stats.load = notBelowZero(status.iActivityPercent, 100);
        stats.clock = notBelowZero(int64_t{status.iEngineClock} * 10, UINT32_MAX);  // 10 kHz units
        stats.hasLoad = true;
        stats.hasClock = true;
    }
    int millidegrees = 0;
    if (overdrive6TemperatureGet(adlContext, adapterIndex, &millidegrees) == adl::Ok) {
        stats.temperature = notBelowZero(millidegrees / 1000, INT32_MAX);
        stats.hasTemperature = true;
    }
}

void GpuAmd::readVideoMemory(GpuStats& stats) {
    // Without both figures the bar stays empty, never a fetch error.
    stats.memoryUsed = 0;
    stats.hasMemoryUsed = true;
    if (!vramUsageGet || !memoryInfo2Get) return;
    adl::MemoryInfo2 memory{};
    int usedMegabytes = 0;
    if (memoryInfo2Get(adlContext, adapterIndex, &memory) != adl::Ok ||
        vramUsageGet(adlContext, adapterIndex, &usedMegabytes) != adl::Ok)
        return;
    stats.memoryUsed = amd::vramPercent(usedMegabytes, memory.iMemorySize).value_or(0);
}

std::wstring GpuAmd::getName() {
    if (chosen) return chosenName;
    // Adapter 0, as drivers without the choice are read: the first entry of
    // ADL2's own array, the one element it surely has.
    adl::AdapterInfo* raw = nullptr;
    int result = adapterInfoX2Get(adlContext, &raw);
    std::unique_ptr<adl::AdapterInfo, FreeDeleter> info(raw);
    if (result != adl::Ok || !info) return L"AMD card name failed";
    return entryName(info.get()[0]);
}
