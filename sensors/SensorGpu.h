#pragma once
// A card that neither NVAPI nor ADL reads (an Intel card, an integrated GPU,
// a card whose driver library is missing), through the readings of the
// sensor program in use.

#include "GpuVendor.h"
#include "SensorSet.h"
#include "SensorTable.h"

#include <memory>
#include <vector>

// How the card list names a card only a sensor program reads: by its name,
// which is all such a program gives of it.
inline std::wstring sensorCardIdentity(const std::wstring& name) { return L"sensor:" + name; }
inline bool isSensorCardIdentity(const std::wstring& identity) { return identity.rfind(L"sensor:", 0) == 0; }

// The system's display adapters, for what a sensor program does not say of
// a card: its name and its memory.
class DisplayAdapters {
public:
    virtual ~DisplayAdapters() = default;
    // The hardware adapters, no software renderer (none when they cannot be
    // listed); false while the list is not there yet. Never waits.
    virtual bool list(std::vector<DisplayAdapter>& adapters) = 0;
};

// Through DXGI's adapter list, made once a process on a thread of its own:
// a DXGI factory takes a fifth of a second under Wine, too long for a frame.
class SystemDisplayAdapters : public DisplayAdapters {
public:
    bool list(std::vector<DisplayAdapter>& adapters) override;
};

class SensorGpu : public GpuVendor {
public:
    SensorGpu();
    explicit SensorGpu(std::unique_ptr<DisplayAdapters> adapters);
    ~SensorGpu() override;

    // The readings of this cycle, or null when no sensor program answered.
    void use(const SensorSet* readings);
    // Whether those readings hold a card. Unlike the vendor readers it may
    // be asked every cycle: a sensor program comes and goes.
    bool init() override;
    GpuStats getStats() override { return figures.stats; }
    std::wstring getName() override { return figures.name; }

private:
    const std::vector<DisplayAdapter>& adapterList();

    std::unique_ptr<DisplayAdapters> adapters;
    std::vector<DisplayAdapter> listed;
    bool haveListed = false;
    GpuFigures figures;
};
