#pragma once

#include <cstdint>
#include <string>

// What the sensor program in use gives of the processor, as the pages show it.
struct ProcessorReading {
    int32_t cpuTemp = 0;          // hottest core, Core Temp's unit
    bool isFahrenheit = false;
    std::wstring cpuName;
    std::wstring cpuSpeed;        // "3600.00MHz (100.00 x 36.00)"
    float cpuVid = 0.0f;          // volts
    bool sensorSourceAnswered = false;  // a processor source (Core Temp or another) gave the figures above
    std::wstring sensorHint = L"Start CoreTemp!";  // shown while none answers
};
