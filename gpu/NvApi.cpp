#include "NvApi.h"

namespace nvapi {
namespace {

// Function ids of nvapi_QueryInterface.
constexpr uint32_t InitializeId = 0x0150E828;
constexpr uint32_t UnloadId = 0xD22BDD7E;
constexpr uint32_t GetErrorMessageId = 0x6C2D048C;
constexpr uint32_t EnumPhysicalGpusId = 0xE5AC921F;
constexpr uint32_t GetFullNameId = 0xCEEE8E9F;
constexpr uint32_t GetDynamicPstatesInfoExId = 0x60DED2ED;
constexpr uint32_t GetThermalSettingsId = 0xE3640A56;
constexpr uint32_t GetMemoryInfoId = 0x07F9B368;
constexpr uint32_t GetAllClockFrequenciesId = 0xDCB616C3;

}  // namespace

template <typename Fn>
Fn Library::resolve(uint32_t id) const {
    return reinterpret_cast<Fn>(queryInterface(id));
}

Status Library::initialize() {
    if (!module) {
        // Only the driver's copy in the system folder: a DLL of the same name
        // beside the program or in the current folder is never loaded.
        module.reset(LoadLibraryExW(L"nvapi64.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
        if (!module) return LibraryNotFound;
        queryInterface = Tiravo::procAddress<QueryInterfaceFn>(module.get(), "nvapi_QueryInterface");
        if (!queryInterface) {
            module.reset();
            return LibraryNotFound;
        }
        fn.initialize = resolve<VoidFn>(InitializeId);
        fn.unload = resolve<VoidFn>(UnloadId);
        fn.getErrorMessage = resolve<ErrorMessageFn>(GetErrorMessageId);
        fn.enumPhysicalGpus = resolve<EnumFn>(EnumPhysicalGpusId);
        fn.getFullName = resolve<NameFn>(GetFullNameId);
        fn.getDynamicPstatesInfoEx = resolve<PstatesFn>(GetDynamicPstatesInfoExId);
        fn.getThermalSettings = resolve<ThermalFn>(GetThermalSettingsId);
        fn.getMemoryInfo = resolve<MemoryFn>(GetMemoryInfoId);
        fn.getAllClockFrequencies = resolve<ClocksFn>(GetAllClockFrequenciesId);
    }
    return fn.initialize ? fn.initialize() : NoImplementation;
}

void Library::unload() {
    if (!module) return;
    if (fn.unload) fn.unload();
    fn = {};
    queryInterface = nullptr;
    module.reset();
}

Status Library::getErrorMessage(Status status, ShortString description) {
    return fn.getErrorMessage ? fn.getErrorMessage(status, description) : missing();
}

Status Library::enumPhysicalGpus(PhysicalGpuHandle handles[MaxPhysicalGpus], uint32_t* count) {
    return fn.enumPhysicalGpus ? fn.enumPhysicalGpus(handles, count) : missing();
}

Status Library::getFullName(PhysicalGpuHandle gpu, ShortString name) {
    return fn.getFullName ? fn.getFullName(gpu, name) : missing();
}

Status Library::getDynamicPstatesInfoEx(PhysicalGpuHandle gpu, DynamicPstatesInfoEx* info) {
    return fn.getDynamicPstatesInfoEx ? fn.getDynamicPstatesInfoEx(gpu, info) : missing();
}

Status Library::getThermalSettings(PhysicalGpuHandle gpu, uint32_t sensorIndex, ThermalSettings* settings) {
    return fn.getThermalSettings ? fn.getThermalSettings(gpu, sensorIndex, settings) : missing();
}

Status Library::getMemoryInfo(PhysicalGpuHandle gpu, DisplayDriverMemoryInfo* info) {
    return fn.getMemoryInfo ? fn.getMemoryInfo(gpu, info) : missing();
}

Status Library::getAllClockFrequencies(PhysicalGpuHandle gpu, ClockFrequencies* clocks) {
    return fn.getAllClockFrequencies ? fn.getAllClockFrequencies(gpu, clocks) : missing();
}

}  // namespace nvapi
