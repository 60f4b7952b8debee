#include "ProcessorGroups.h"

#include <gtest/gtest.h>

#include <vector>

TEST(ProcessorGroups, ProcessorsGroupedPastWhatFits) {
    EXPECT_EQ(groupSize(15, 64), 1u);
    EXPECT_EQ(groupSize(64, 64), 1u);
    EXPECT_EQ(groupSize(65, 64), 2u);
    EXPECT_EQ(groupSize(256, 64), 4u);
    EXPECT_EQ(groupedLoads({10, 20, 30}, 64), (std::vector<int32_t>{10, 20, 30}));
    EXPECT_EQ(groupedLoads({10, 20, 30, 41, 50}, 2), (std::vector<int32_t>{20, 45}));
    EXPECT_EQ(groupedLoads({0, 100, 100, 100, 7}, 2), (std::vector<int32_t>{66, 53}));
    EXPECT_TRUE(groupedLoads({}, 64).empty());
}
