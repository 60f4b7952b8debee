#pragma once

#include "Adl.h"
#include "GpuVendor.h"
#include "ScopedWin.h"

// AMD cards through ADL2; always adapter index 0.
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
    int32_t adapterCount = 0;
    adl::Context adlContext = nullptr;

    // Freed with the reader, after the destructor has destroyed the context.
    Tiravo::UniqueModule library;
    adl::MainControlCreateFn mainControlCreate = nullptr;
    adl::MainControlDestroyFn mainControlDestroy = nullptr;
    adl::AdapterActiveGetFn adapterActiveGet = nullptr;
    adl::AdapterInfoX2GetFn adapterInfoX2Get = nullptr;
    adl::Overdrive6TemperatureGetFn overdrive6TemperatureGet = nullptr;
    adl::Overdrive6CurrentStatusGetFn overdrive6CurrentStatusGet = nullptr;
    adl::NumberOfAdaptersGetFn numberOfAdaptersGet = nullptr;
};
