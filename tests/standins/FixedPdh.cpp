// The performance-data library for the system source's test, as pdh.dll
// beside it: the physical disks' byte counters and their operation counters,
// each with a fixed value of its own, and an error for any other counter.
#include "PdhRawCounter.h"

#include <windows.h>

#include <cwchar>
#include <iterator>

namespace {

struct Counter {
    const wchar_t* path;
    LONGLONG value;
};

// 100 MB read and 50 MB written, in 120 and 60 operations.
const Counter counters[] = {
    {L"\\PhysicalDisk(_Total)\\Disk Read Bytes/sec", 104'857'600},
    {L"\\PhysicalDisk(_Total)\\Disk Write Bytes/sec", 52'428'800},
    {L"\\PhysicalDisk(_Total)\\Disk Reads/sec", 120},
    {L"\\PhysicalDisk(_Total)\\Disk Writes/sec", 60},
};

constexpr LONG noCounter = static_cast<LONG>(0xC0000BB9);  // PDH_CSTATUS_NO_COUNTER

}  // namespace

extern "C" {

__declspec(dllexport) LONG WINAPI PdhOpenQueryW(LPCWSTR, DWORD_PTR, HANDLE* query) {
    *query = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(1));
    return 0;
}

__declspec(dllexport) LONG WINAPI PdhAddEnglishCounterW(HANDLE, LPCWSTR path, DWORD_PTR, HANDLE* counter) {
    for (size_t i = 0; i < std::size(counters); ++i)
        if (_wcsicmp(path, counters[i].path) == 0) {
            *counter = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(i + 1));
            return 0;
        }
    return noCounter;
}

__declspec(dllexport) LONG WINAPI PdhCollectQueryData(HANDLE) { return 0; }

__declspec(dllexport) LONG WINAPI PdhGetRawCounterValue(HANDLE counter, DWORD* type, RawCounter* value) {
    const INT_PTR at = reinterpret_cast<INT_PTR>(counter);
    if (at < 1 || at > static_cast<INT_PTR>(std::size(counters))) return noCounter;
    if (type) *type = 0;
    *value = RawCounter{};
    value->FirstValue = counters[at - 1].value;
    return 0;
}

__declspec(dllexport) LONG WINAPI PdhCloseQuery(HANDLE) { return 0; }

}  // extern "C"
