#pragma once

#include <cstdint>
#include <string>

// The four figures of one graphics card; a figure whose flag is false is 0.
struct GpuStats {
    uint32_t load = 0;         // graphics engine busy, percent
    uint32_t temperature = 0;  // whole degrees Celsius
    uint32_t memoryUsed = 0;   // dedicated video memory in use, percent
    uint32_t clock = 0;        // graphics engine clock, kHz
    bool hasLoad = false;
    bool hasTemperature = false;
    bool hasMemoryUsed = false;
    bool hasClock = false;

    bool operator==(const GpuStats&) const = default;
};

// Reader of one card's figures through its vendor's library.
class GpuVendor {
public:
    virtual ~GpuVendor() = default;
    // Loads the library and picks the card; false (with errorText) when the
    // reader cannot be used.
    virtual bool init() = 0;
    // Never fails as a whole: a figure that could not be read keeps its flag false.
    virtual GpuStats getStats() = 0;
    virtual std::wstring getName() = 0;

    // Why the last init failed; for diagnosis only, never shown.
    const std::wstring& getErrorText() const { return errorText; }

protected:
    std::wstring errorText;
};
