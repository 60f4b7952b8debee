#include "CpuUsage.h"

#include "ScopedWin.h"

#include <windows.h>

namespace {

using GetSystemTimesFn = BOOL(WINAPI*)(FILETIME*, FILETIME*, FILETIME*);
using QueryInformationFn = LONG(NTAPI*)(ULONG, void*, ULONG, ULONG*);

constexpr ULONG processorPerformanceInformation = 8;

template <typename Fn>
Fn lookUp(const wchar_t* module, const char* name) {
    // Both modules are always loaded; nothing is loaded here.
    return Tiravo::procAddress<Fn>(GetModuleHandleW(module), name);
}

int64_t fileTime(const FILETIME& t) {
    ULARGE_INTEGER value;
    value.LowPart = t.dwLowDateTime;
    value.HighPart = t.dwHighDateTime;
    return static_cast<int64_t>(value.QuadPart);
}

class SystemCpuTimes final : public CpuTimeSource {
public:
    uint32_t tickCount() override { return GetTickCount(); }

    bool hasSystemTimes() override { return getSystemTimes != nullptr; }
    void systemTimes(int64_t& idle, int64_t& kernel, int64_t& user) override {
        FILETIME i{}, k{}, u{};
        getSystemTimes(&i, &k, &u);
        idle = fileTime(i);
        kernel = fileTime(k);
        user = fileTime(u);
    }

    bool hasProcessorQuery() override {
        if (!queryLookedUp) {
            query = lookUp<QueryInformationFn>(L"ntdll.dll", "NtQuerySystemInformation");
            queryLookedUp = true;
        }
        return query != nullptr;
    }
    long queryProcessors(void* buffer, uint32_t length, uint32_t* returnedLength) override {
        ULONG returned = 0;
        LONG status = query(processorPerformanceInformation, buffer, length, &returned);
        *returnedLength = returned;
        return status;
    }

private:
    GetSystemTimesFn getSystemTimes = lookUp<GetSystemTimesFn>(L"kernel32.dll", "GetSystemTimes");
    QueryInformationFn query = nullptr;
    bool queryLookedUp = false;
};

}  // namespace

CpuTimeSource& systemCpuTimes() {
    static SystemCpuTimes times;
    return times;
}

int32_t busyPercent(const CpuTimes& before, const CpuTimes& after) {
    int64_t total = (after.kernel - before.kernel) + (after.user - before.user);
    if (total == 0) return 0;
    int64_t idle = after.idle - before.idle;
    int64_t percent = ((total - idle) * 100) / total;
    // Idle time that outgrew the total (seen on virtual machines) would make
    // a negative sample, which the unsigned figure would show as 65,000 odd.
    if (percent < 0) return 0;
    if (percent > 100) return 100;
    return static_cast<int32_t>(percent);
}

int32_t LoadRing::add(int32_t sample) {
    slots[position] = sample;
    position = (position + 1) % size;
    if (count < size) ++count;
    int32_t sum = 0;
    for (int i = 0; i < count; ++i) sum += slots[i];
    return sum / count;
}

CpuUsage::CpuUsage(CpuTimeSource& source) : source(source) {
    useSystemTimes = source.hasSystemTimes();
    if (!useSystemTimes && source.hasProcessorQuery()) {
        useProcessorQuery = true;
        uint32_t needed = 0;
        source.queryProcessors(nullptr, 0, &needed);
        recordCapacity = needed / sizeof(ProcessorRecord);
        if (recordCapacity > 0) records = std::make_unique<ProcessorRecord[]>(recordCapacity);
    }
    lastSampleTick = source.tickCount();
}

CpuUsage::~CpuUsage() = default;

CpuTimes CpuUsage::readTimes() {
    CpuTimes times;
    if (useSystemTimes) {
        source.systemTimes(times.idle, times.kernel, times.user);
        return times;
    }
    if (!useProcessorQuery || recordCapacity == 0) return times;
    // The query is only ever offered the room that was allocated, and only
    // the records it filled within that room are read: a system that now
    // reports more processors than at start-up must not write or read past
    // the buffer.
    uint32_t capacityBytes = recordCapacity * static_cast<uint32_t>(sizeof(ProcessorRecord));
    uint32_t returned = 0;
    if (source.queryProcessors(records.get(), capacityBytes, &returned) != 0) return times;
    uint32_t n = (returned < capacityBytes ? returned : capacityBytes) / sizeof(ProcessorRecord);
    if (n == 0) return times;
    for (uint32_t i = 0; i < n; ++i) {
        times.idle += records[i].idleTime;
        times.kernel += records[i].kernelTime;
        times.user += records[i].userTime;
    }
    times.idle /= n;
    times.kernel /= n;
    times.user /= n;
    return times;
}

uint16_t CpuUsage::getUsage() {
    if (((source.tickCount() - lastSampleTick) & 0x7FFFFFFF) <= 200) return static_cast<uint16_t>(lastFigure);

    CpuTimes now = readTimes();
    int32_t figure = 0;
    if (!hasBaseline) {
        hasBaseline = true;
    } else {
        figure = ring.add(busyPercent(previous, now));
    }
    previous = now;

    lastFigure = figure;
    lastSampleTick = source.tickCount();
    return static_cast<uint16_t>(figure);
}
