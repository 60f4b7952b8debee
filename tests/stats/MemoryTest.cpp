#include "Memory.h"

#include <gtest/gtest.h>

TEST(MemoryUsage, UsedShareOfTotalTruncated) {
    constexpr uint64_t GiB = 1ull << 30;
    struct Case {
        uint64_t total, available;
        int32_t percent;
    };
    const Case cases[] = {
        {8 * GiB, 2 * GiB, 75},
        {8 * GiB, 5 * GiB, 37},  // 37.5
        {8 * GiB, 8 * GiB, 0},
        {8 * GiB, 0, 100},
        {3, 1, 66},
        {0, 0, 0},               // a failed query
        {4 * GiB, 5 * GiB, 0},   // more available than there is
        {~0ull, 1, 100},
    };
    for (const Case& c : cases)
        EXPECT_EQ(memoryUsagePercent(c.total, c.available), c.percent) << c.total << " " << c.available;
}
