#include "GpuReaders.h"

#include "GpuAmd.h"
#include "GpuNvidia.h"

std::unique_ptr<GpuVendor> chooseGpuReader() {
    {
        auto nvidia = std::make_unique<GpuNvidia>();
        if (nvidia->init()) return nvidia;
        // Leaving this scope unloads NVAPI before AMD's library is tried.
    }
    auto amd = std::make_unique<GpuAmd>();
    if (amd->init()) return amd;
    return nullptr;
}
