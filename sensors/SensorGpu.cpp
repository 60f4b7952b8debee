#include "SensorGpu.h"

#include "ScopedWin.h"

#include <dxgi.h>

#include <chrono>
#include <future>

namespace {

// The software renderer every Windows lists ("Microsoft Basic Render Driver").
constexpr UINT microsoftVendor = 0x1414;

std::vector<DisplayAdapter> listAdapters() {
    std::vector<DisplayAdapter> out;
    Tiravo::ComPtr<IDXGIFactory1> factory;
    if (FAILED(CreateDXGIFactory1(__uuidof(IDXGIFactory1), factory.putVoid())) || !factory) return out;
    for (UINT i = 0;; ++i) {
        Tiravo::ComPtr<IDXGIAdapter1> adapter;
        if (FAILED(factory->EnumAdapters1(i, adapter.put()))) break;  // DXGI_ERROR_NOT_FOUND past the last
        DXGI_ADAPTER_DESC1 desc{};
        if (!adapter || FAILED(adapter->GetDesc1(&desc))) continue;
        if ((desc.Flags & DXGI_ADAPTER_FLAG_SOFTWARE) || desc.VendorId == microsoftVendor) continue;
        desc.Description[sizeof desc.Description / sizeof desc.Description[0] - 1] = L'\0';
        out.push_back({desc.Description, static_cast<uint64_t>(desc.DedicatedVideoMemory),
                       static_cast<uint64_t>(desc.SharedSystemMemory)});
    }
    return out;
}

}  // namespace

// Adapters come with a driver, not a cycle: listed once, from the first ask.
bool SystemDisplayAdapters::list(std::vector<DisplayAdapter>& adapters) {
    static const std::shared_future<std::vector<DisplayAdapter>> listing =
        std::async(std::launch::async, listAdapters).share();
    if (listing.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return false;
    adapters = listing.get();
    return true;
}

SensorGpu::SensorGpu() : SensorGpu(std::make_unique<SystemDisplayAdapters>()) {}

SensorGpu::SensorGpu(std::unique_ptr<DisplayAdapters> adapters) : adapters(std::move(adapters)) {}

SensorGpu::~SensorGpu() = default;

// Asked when a card first needs it.
const std::vector<DisplayAdapter>& SensorGpu::adapterList() {
    if (!haveListed && adapters) haveListed = adapters->list(listed);
    return listed;
}

void SensorGpu::use(const SensorSet* readings) {
    if (!readings) {
        figures = {};
        return;
    }
    figures = gpuFigures(*readings);
    // Only a card lacking its name or its memory asks the system.
    if (figures.found && (!figures.stats.hasMemoryUsed || isIntegratedGraphics(figures.name)))
        figures = gpuFigures(*readings, adapterList());
}

bool SensorGpu::init() {
    errorText = figures.found ? L"" : L"No card among the sensor program's readings";
    return figures.found;
}
