#include "CoreTemp.h"

#include "ScopedWin.h"
#include "ProcessorReading.h"
#include "TextUtil.h"

#include <windows.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Core Temp holds its mutex only while it writes; a holder that does not let
// go must not stall the frame loop.
constexpr DWORD mutexWaitMs = 50;

constexpr uint32_t tempSlots = 256;
constexpr uint32_t packageSlots = 128;

// NtQuerySystemInformation's sibling for sections, class 0: the basic record.
struct SectionBasicInformation {
    void* base;
    ULONG attributes;
    LARGE_INTEGER size;
};
using QuerySectionFn = LONG(NTAPI*)(HANDLE section, int infoClass, void* info, ULONG length, ULONG* returned);

}  // namespace

std::optional<uint64_t> systemSectionSize(HANDLE mapping) {
    static const auto query = Tiravo::procAddress<QuerySectionFn>(GetModuleHandleW(L"ntdll.dll"), "NtQuerySection");
    if (!query) return std::nullopt;
    SectionBasicInformation info{};
    ULONG returned = 0;
    if (query(mapping, 0, &info, sizeof info, &returned) != 0 || info.size.QuadPart < 0) return std::nullopt;
    return static_cast<uint64_t>(info.size.QuadPart);
}

HANDLE openSensorMapping(const wchar_t* name) {
    if (HANDLE mapping = OpenFileMappingW(FILE_MAP_READ | SECTION_QUERY, FALSE, name)) return mapping;
    // A name that is not there is not there with fewer rights either.
    if (GetLastError() == ERROR_FILE_NOT_FOUND) return nullptr;
    return OpenFileMappingW(FILE_MAP_READ, FALSE, name);
}

bool parseCoreTempData(const void* bytes, size_t size, CoreTempReading& reading) {
    if (!bytes || size < coreTempDataBytes) return false;
    CoreTempSharedData data{};
    std::memcpy(&data, bytes, size < sizeof data ? size : sizeof data);

    CoreTempReading r;
    r.fahrenheit = data.fahrenheit != 0;
    r.cpuName.assign(data.cpuName, strnlen(data.cpuName, sizeof data.cpuName));
    r.cpuSpeed = data.cpuSpeed;
    r.fsbSpeed = data.fsbSpeed;
    r.multiplier = data.multiplier;
    r.vid = data.vid;

    // Counts come from another process: bound them so that every index
    // package * coreCount + core, and every package, stays inside the arrays.
    r.coreCount = data.coreCount < tempSlots ? data.coreCount : tempSlots;
    r.cpuCount = data.cpuCount < packageSlots ? data.cpuCount : packageSlots;
    if (r.coreCount > 0 && r.cpuCount > tempSlots / r.coreCount) r.cpuCount = tempSlots / r.coreCount;

    for (uint32_t i = 0; i < tempSlots; ++i) r.temps[i] = data.temp[i];
    if (data.deltaToTjMax) {
        // The readings are distances below each package's TjMax.
        for (uint32_t p = 0; p < r.cpuCount; ++p)
            for (uint32_t c = 0; c < r.coreCount; ++c) {
                uint32_t i = p * r.coreCount + c;
                r.temps[i] = static_cast<float>(data.tjMax[p]) - data.temp[i];
            }
    }
    reading = std::move(r);
    return true;
}

bool CoreTempProxy::GetData() {
    // The mapping first: with Core Temp away, one call to the system.
    Tiravo::UniqueHandle mapping(openSensorMapping(mappingName));
    if (!mapping) return false;
    Tiravo::UniqueHandle mutex(OpenMutexW(SYNCHRONIZE, FALSE, mutexName));
    Tiravo::HeldMutex held;
    if (mutex) {
        DWORD wait = WaitForSingleObject(mutex.get(), mutexWaitMs);
        if (wait != WAIT_OBJECT_0 && wait != WAIT_ABANDONED) return false;
        held = Tiravo::HeldMutex(mutex.get());
    }

    // A section smaller than the data is not Core Temp's: refused before
    // any view. Where its size cannot be asked, mapping exactly the bytes
    // we read fails on a smaller section instead of reaching past it.
    if (std::optional<uint64_t> bytes = sectionSize(mapping.get()); bytes && *bytes < coreTempDataBytes) return false;
    Tiravo::UniqueView view(MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, coreTempDataBytes));
    if (!view) return false;
    std::vector<unsigned char> copy(coreTempDataBytes);
    std::memcpy(copy.data(), view.get(), copy.size());
    view.reset();
    mapping.reset();
    held = Tiravo::HeldMutex();

    return parseCoreTempData(copy.data(), copy.size(), reading);
}

float CoreTempProxy::GetTemp(int32_t index) const {
    if (index < 0 || static_cast<uint32_t>(index) >= tempSlots) return 0.0f;
    return reading.temps[static_cast<size_t>(index)];
}

std::wstring formatNumber(float value) {
    double widened = value;
    int length = std::snprintf(nullptr, 0, "%f", widened);
    if (length <= 0) return {};
    std::vector<char> buffer(static_cast<size_t>(length) + 1);
    std::snprintf(buffer.data(), buffer.size(), "%f", widened);
    return std::wstring(buffer.begin(), buffer.begin() + length);
}

std::wstring cpuSpeedText(float clockMhz, float busMhz, float multiplier) {
    // Dropping the last four of six decimals leaves two, cut rather than rounded.
    auto twoDecimals = [](float value) {
        std::wstring text = formatNumber(value);
        if (text.size() >= 4) text.resize(text.size() - 4);
        return text;
    };
    return twoDecimals(clockMhz) + L"MHz (" + twoDecimals(busMhz) + L" x " + twoDecimals(multiplier) + L")";
}

int32_t hottestCore(const CoreTempProxy& proxy) {
    float hottest = 0.0f;
    for (uint32_t p = 0; p < proxy.GetCPUCount(); ++p)
        for (uint32_t c = 0; c < proxy.GetCoreCount(); ++c) {
            float t = proxy.GetTemp(static_cast<int32_t>(c + proxy.GetCoreCount() * p));
            // NaN and infinities are no readings; they must not become the figure.
            if (std::isfinite(t) && t > hottest) hottest = t;
        }
    // Beyond 32 bits the truncation is undefined; no sensor reads that hot.
    if (hottest >= 2147483648.0f) return INT32_MAX;
    return static_cast<int32_t>(hottest);
}

void applyCoreTemp(CoreTempProxy& proxy, ProcessorReading& stats) {
    if (!proxy.GetData()) {
        stats.sensorSourceAnswered = false;
        return;
    }
    stats.sensorSourceAnswered = true;
    stats.isFahrenheit = proxy.IsFahrenheit();
    stats.cpuName = Tiravo::toWide(proxy.GetCPUName());
    float clockMhz = proxy.GetCPUSpeed();
    float busMhz = proxy.GetFSBSpeed();
    float multiplier = proxy.GetMultiplier();
    stats.cpuSpeed = cpuSpeedText(clockMhz, busMhz, multiplier);
    stats.cpuVid = proxy.GetVID();
    stats.cpuTemp = hottestCore(proxy);
}
