#pragma once
// Core Temp publishes its readings in a named mapping guarded by a named
// mutex. We read that shared data ourselves rather than link Core Temp's
// reader library, so the applet starts on machines without the library and
// shows its hint while Core Temp is not running.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include <windows.h>

struct ProcessorReading;

// Core Temp's shared data as published (4-byte packing).
#pragma pack(push, 4)
struct CoreTempSharedData {
    uint32_t load[256];
    uint32_t tjMax[128];
    uint32_t coreCount;  // cores of each package
    uint32_t cpuCount;   // packages
    float temp[256];     // index = package * coreCount + core
    float vid;
    float cpuSpeed;
    float fsbSpeed;
    float multiplier;
    char cpuName[100];   // ANSI, not always terminated
    uint8_t fahrenheit;
    uint8_t deltaToTjMax; // temp[] holds the distance to TjMax
};
#pragma pack(pop)
static_assert(offsetof(CoreTempSharedData, tjMax) == 1024);
static_assert(offsetof(CoreTempSharedData, coreCount) == 1536);
static_assert(offsetof(CoreTempSharedData, temp) == 1544);
static_assert(offsetof(CoreTempSharedData, vid) == 2568);
static_assert(offsetof(CoreTempSharedData, cpuName) == 2584);
static_assert(offsetof(CoreTempSharedData, deltaToTjMax) == 2685);

// Bytes a mapping must hold to be read at all.
constexpr size_t coreTempDataBytes = offsetof(CoreTempSharedData, deltaToTjMax) + 1;

// What one read found, made safe to use: the counts never reach past the
// arrays, the name is terminated, temperatures are per core.
struct CoreTempReading {
    bool fahrenheit = false;
    std::string cpuName;
    float cpuSpeed = 0.0f;
    float fsbSpeed = 0.0f;
    float multiplier = 0.0f;
    float vid = 0.0f;
    uint32_t cpuCount = 0;
    uint32_t coreCount = 0;
    std::array<float, 256> temps{};
};

// Parses a copy of the shared data; false when it is too short to be Core
// Temp's data.
bool parseCoreTempData(const void* bytes, size_t size, CoreTempReading& reading);

// The size of a file mapping as the system reports it, or nullopt when it
// cannot be asked. Wine reports whole pages; Windows the size as created.
using SectionSizeFn = std::optional<uint64_t> (*)(HANDLE mapping);
std::optional<uint64_t> systemSectionSize(HANDLE mapping);
// A sensor program's mapping to read, with the right to ask its size where
// the program grants it; null when it cannot be opened.
HANDLE openSensorMapping(const wchar_t* name);

// Reader of Core Temp's shared data with the members and meanings of Core
// Temp's own proxy class. The section size query is a parameter for tests.
class CoreTempProxy {
public:
    explicit CoreTempProxy(SectionSizeFn sectionSize = systemSectionSize) : sectionSize(sectionSize) {}
    virtual ~CoreTempProxy() = default;

    // Copies the shared data under Core Temp's mutex; false when Core Temp
    // is not running or its data cannot be read.
    bool GetData();

    bool IsFahrenheit() const { return reading.fahrenheit; }
    const char* GetCPUName() const { return reading.cpuName.c_str(); }
    float GetCPUSpeed() const { return reading.cpuSpeed; }
    float GetFSBSpeed() const { return reading.fsbSpeed; }
    float GetMultiplier() const { return reading.multiplier; }
    float GetVID() const { return reading.vid; }
    uint32_t GetCPUCount() const { return reading.cpuCount; }
    uint32_t GetCoreCount() const { return reading.coreCount; }
    // Temperature of one core; 0 for an index outside the reported cores' array.
    float GetTemp(int32_t index) const;

    static constexpr const wchar_t* mappingName = L"CoreTempMappingObject";
    static constexpr const wchar_t* mutexName = L"CoreTempMutexObject";

private:
    SectionSizeFn sectionSize;
    CoreTempReading reading;
};

// A float in fixed notation with six decimals, as "%f" writes it.
std::wstring formatNumber(float value);
// "3600.00MHz (100.00 x 36.00)": each number cut (not rounded) to two decimals.
std::wstring cpuSpeedText(float clockMhz, float busMhz, float multiplier);
// The hottest core, truncated to whole degrees; 0 when no core reads above 0.
int32_t hottestCore(const CoreTempProxy& proxy);

// The collector's Core Temp step: refreshes the processor fields when the
// data could be read, else only clears sensorSourceAnswered.
void applyCoreTemp(CoreTempProxy& proxy, ProcessorReading& stats);
