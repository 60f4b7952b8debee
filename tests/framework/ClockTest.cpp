#include "Clock.h"

#include <gtest/gtest.h>

#include <windows.h>

TEST(SystemClock, IsTheSteadyTickCountNotTheCalendar) {
    // Pacing must not follow the wall clock when someone sets it.
    int64_t before = static_cast<int64_t>(GetTickCount64());
    int64_t now = Tiravo::clock().nowMs();
    int64_t after = static_cast<int64_t>(GetTickCount64());
    EXPECT_GE(now, before);
    EXPECT_LE(now, after);
}
