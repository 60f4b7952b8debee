#pragma once
// Many processors in few columns: the More figures page's processor bars
// past what fits. Plain functions.

#include <cstddef>
#include <cstdint>
#include <vector>

// The loads of many processors as at most maxColumns columns: the mean of
// each run of ceil(n / maxColumns) neighbours, the last run possibly
// shorter.
std::vector<int32_t> groupedLoads(const std::vector<int32_t>& loads, size_t maxColumns);
// How many processors one column stands for.
size_t groupSize(size_t processors, size_t maxColumns);
