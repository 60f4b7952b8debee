#pragma once

#include "GpuVendor.h"
#include "MoreFigures.h"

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

// Every figure the pages show. Only the collector writes it; the five audio
// figures are also written by the audio service's notification thread, hence
// atomic (relaxed loads and stores are enough: each is read on its own).
struct SystemStats {
    int32_t cpuLoad = 0;          // percent, mean of the last five samples
    int32_t cpuTemp = 0;          // hottest core, Core Temp's unit
    bool isFahrenheit = false;
    std::wstring cpuName;
    std::wstring cpuSpeed;        // "3600.00MHz (100.00 x 36.00)"
    float cpuVid = 0.0f;          // volts
    int32_t ramUsage = 0;         // percent
    bool coreTempRunning = false; // the last cycle's processor source answered (Core Temp or another)
    std::wstring sensorHint = L"Start CoreTemp!";  // shown while none answers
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
