#pragma once

#include "Adl.h"
#include "AmdFigures.h"
#include "CardIdentity.h"
#include "GpuVendor.h"
#include "ScopedWin.h"

#include <cstdlib>
#include <memory>
#include <vector>

// AMD cards through ADL2: the first present, active AMD adapter whose
// Overdrive version ADL2 reports (else adapter index 0), or the card of the
// given identity, read by its version. ADL2 lists one or two logical
// adapters per card; a card is known by its PCI ids and bus location.
class GpuAmd : public GpuVendor {
public:
    explicit GpuAmd(std::wstring identity = {}) : identity(std::move(identity)) {}
    ~GpuAmd() override;
    GpuAmd(const GpuAmd&) = delete;
    GpuAmd& operator=(const GpuAmd&) = delete;

    bool init() override;
    GpuStats getStats() override;
    std::wstring getName() override;

    // Every card ADL2 can read, once each, in its list's order; none without ADL2.
    static std::vector<CardName> listCards();

private:
    struct FreeDeleter {
        void operator()(void* block) const { std::free(block); }
    };

    // A card ADL2 lists: its first usable entry.
    struct Usable {
        int adapterIndex;
        int overdriveVersion;
        CardName card;
    };

    // Library, entry points, context and a count of adapters above zero.
    bool open();
    void resolveOptional();
    std::vector<adl::AdapterInfo> readEntries();
    // Present, active AMD entries whose Overdrive query answers (every such
    // entry when the driver lacks the query), one per card.
    std::vector<Usable> usableCards(const std::vector<adl::AdapterInfo>& entries, bool firstOnly);
    void chooseAdapter();
    bool startSharedMemory();
    void readOverdrive6(GpuStats& stats);
    void readVideoMemory(GpuStats& stats);

    std::wstring identity;  // empty: the first usable card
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
