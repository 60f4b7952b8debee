#pragma once

#include "CardIdentity.h"
#include "GpuVendor.h"
#include "NvApi.h"

#include <vector>

// NVIDIA cards through NVAPI: the first physical GPU enumerated, or the one
// of the given identity. NVAPI gives names only, so a card is known by its
// name and its place among the GPUs of that name.
class GpuNvidia : public GpuVendor {
public:
    explicit GpuNvidia(std::wstring identity = {}) : identity(std::move(identity)) {}
    ~GpuNvidia() override;
    GpuNvidia(const GpuNvidia&) = delete;
    GpuNvidia& operator=(const GpuNvidia&) = delete;

    bool init() override;
    GpuStats getStats() override;
    std::wstring getName() override;

    // Every GPU NVAPI enumerates, in its order; none without NVAPI.
    static std::vector<CardName> listCards();

private:
    // True for success; otherwise errorText = message + ": " + NVAPI's description.
    bool check(nvapi::Status status, const wchar_t* message);

    // The enumerated GPUs' identities and names; false when NVAPI gives none.
    static bool enumerate(nvapi::Library& nvapi, std::vector<nvapi::PhysicalGpuHandle>& handles,
                          std::vector<CardName>& cards);

    std::wstring identity;  // empty: the first GPU
    nvapi::Library nvapi;
    nvapi::PhysicalGpuHandle gpuHandle = nullptr;
};
