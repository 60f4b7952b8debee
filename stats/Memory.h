#pragma once

#include <cstdint>

// Percent of physical memory in use, truncated; 0 when the total is unknown.
int32_t memoryUsagePercent(uint64_t totalBytes, uint64_t availableBytes);

// The same from GlobalMemoryStatusEx.
int32_t readMemoryUsage();
