#pragma once

#include "GpuVendor.h"
#include "NvApi.h"

// NVIDIA cards through NVAPI; always the first physical GPU enumerated.
class GpuNvidia : public GpuVendor {
public:
    GpuNvidia() = default;
    ~GpuNvidia() override;
    GpuNvidia(const GpuNvidia&) = delete;
    GpuNvidia& operator=(const GpuNvidia&) = delete;

    bool init() override;
    GpuStats getStats() override;
    std::wstring getName() override;

private:
    // True for success; otherwise errorText = message + ": " + NVAPI's description.
    bool check(nvapi::Status status, const wchar_t* message);

    nvapi::Library nvapi;
    nvapi::PhysicalGpuHandle gpuHandle = nullptr;
};
