#pragma once

#include "GpuVendor.h"
#include "MoreFigures.h"
#include "ProcessorReading.h"

#include <atomic>
#include <cstdint>
#include <string>

// Battery state of the game controller in slot 0.
enum ControllerBattery : int32_t {
    NoController = 0,
    Wired = 1,
    BatteryEmpty = 2,
    BatteryLow = 3,
    BatteryMedium = 4,
    BatteryFull = 5,
};

// Every figure the pages show; the processor's sensor figures are the
// sensor programs' part. Only the collector writes it; the five audio
// figures are also written by the audio service's notification thread, hence
// atomic (relaxed loads and stores are enough: each is read on its own).
struct SystemStats : ProcessorReading {
    int32_t cpuLoad = 0;          // percent, mean of the last five samples
    int32_t ramUsage = 0;         // percent
    GpuStats gpu;
    std::wstring gpuName;
    bool hasGpu = false;
    int32_t unreadMail = 0;       // -1 when the count cannot be read
    std::atomic<int32_t> volumeLeft{0};
    std::atomic<int32_t> volumeRight{0};
    std::atomic<int32_t> volumeMaster{0};
    std::atomic<bool> muted{false};
    std::atomic<bool> micMuted{false};
    int32_t controllerBattery = NoController;
    MoreFigures more;             // once a second, for the More figures page
};

// One active output device.
struct AudioEndpointEntry {
    std::wstring id;    // as IMMDevice::GetId gives it
    std::wstring name;  // friendly name, empty when unreadable
};
