#include "Memory.h"

#include <windows.h>

int32_t memoryUsagePercent(uint64_t totalBytes, uint64_t availableBytes) {
    // A failed query leaves a zero total; 0/0 would give no number at all.
    if (totalBytes == 0 || availableBytes >= totalBytes) return 0;
    uint64_t used = totalBytes - availableBytes;
    return static_cast<int32_t>(static_cast<double>(used) / static_cast<double>(totalBytes) * 100.0);
}

int32_t readMemoryUsage() {
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status)) return 0;
    return memoryUsagePercent(status.ullTotalPhys, status.ullAvailPhys);
}
