#include "ProcessorGroups.h"

#include <algorithm>

size_t groupSize(size_t processors, size_t maxColumns) {
    if (maxColumns == 0 || processors <= maxColumns) return 1;
    return (processors + maxColumns - 1) / maxColumns;
}

std::vector<int32_t> groupedLoads(const std::vector<int32_t>& loads, size_t maxColumns) {
    const size_t group = groupSize(loads.size(), maxColumns);
    if (group == 1) return loads;
    std::vector<int32_t> columns;
    columns.reserve((loads.size() + group - 1) / group);
    for (size_t start = 0; start < loads.size(); start += group) {
        const size_t end = std::min(start + group, loads.size());
        int64_t sum = 0;
        for (size_t i = start; i < end; ++i) sum += loads[i];
        columns.push_back(static_cast<int32_t>(sum / static_cast<int64_t>(end - start)));
    }
    return columns;
}
