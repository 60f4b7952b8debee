#pragma once

#include "Adl.h"
#include "AmdFigures.h"
#include "GpuVendor.h"
#include "ScopedWin.h"

#include <cstdlib>
#include <memory>

// AMD cards through ADL2: the first present, active AMD adapter whose
// Overdrive version ADL2 reports (else adapter index 0), read by that version.
class GpuAmd : public GpuVendor {
public:
    GpuAmd() = default;
    ~GpuAmd() override;
    GpuAmd(const GpuAmd&) = delete;
    GpuAmd& operator=(const GpuAmd&) = delete;

    bool init() override;
    GpuStats getStats() override;
    std::wstring getName() override;

private:
    struct FreeDeleter {
        void operator()(void* block) const { std::free(block); }
    };

    void resolveOptional();
    void chooseAdapter();
    void chooseFrom(const adl::AdapterInfo* entries, int count);
    bool startSharedMemory();
    void readOverdrive6(GpuStats& stats);
    void readVideoMemory(GpuStats& stats);

    int32_t adapterCount = 0;
    adl::Context adlContext = nullptr;

    // The chosen entry's adapter index, and its name copied when it was
    // chosen (ADL2's arrays need not list the adapters in the same order).
    int adapterIndex = 0;
    bool chosen = false;
    std::wstring chosenName;
    int overdriveVersion = 0;  // 0: none reported
    amd::SensorPath path = amd::SensorPath::Overdrive6;

    // The shared-memory read's session, ended by the destructor.
    bool deviceCreated = false;
    bool startTried = false;
    unsigned int device = 0;
    void* sharedMemory = nullptr;
    int sensorCount = 0;
    std::unique_ptr<int, FreeDeleter> sensorList;

    // Freed with the reader, after the destructor has destroyed the context.
    Tiravo::UniqueModule library;
    adl::MainControlCreateFn mainControlCreate = nullptr;
    adl::MainControlDestroyFn mainControlDestroy = nullptr;
    adl::AdapterActiveGetFn adapterActiveGet = nullptr;
    adl::AdapterInfoX2GetFn adapterInfoX2Get = nullptr;
    adl::Overdrive6TemperatureGetFn overdrive6TemperatureGet = nullptr;
    adl::Overdrive6CurrentStatusGetFn overdrive6CurrentStatusGet = nullptr;
    adl::NumberOfAdaptersGetFn numberOfAdaptersGet = nullptr;

    // Null where the driver lacks them.
    adl::OverdriveCapsFn overdriveCaps = nullptr;
    adl::QueryPMLogDataGetFn queryPMLogData = nullptr;
    adl::ShareMemorySupportFn shareMemorySupport = nullptr;
    adl::PMLogDeviceCreateFn pmlogDeviceCreate = nullptr;
    adl::PMLogDeviceDestroyFn pmlogDeviceDestroy = nullptr;
    adl::PMLogSensorTypesGetFn pmlogSensorTypes = nullptr;
    adl::ShareMemoryStartFn shareMemoryStart = nullptr;
    adl::ShareMemoryReadFn shareMemoryRead = nullptr;
    adl::ShareMemoryStopFn shareMemoryStop = nullptr;
    adl::VramUsageGetFn vramUsageGet = nullptr;
    adl::MemoryInfo2GetFn memoryInfo2Get = nullptr;
    adl::AdapterInfoGetFn adapterInfoGet = nullptr;
};
