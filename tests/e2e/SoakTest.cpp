// A short soak of the real application: nothing it holds may grow.
#include "Soak.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>

TEST(Soak, AFewThousandFramesOnEveryPageLeaveNoObjectOrHandleBehind) {
    testsupport::LcdRegistration lcd;
    lcd.useEmulator();
    testsupport::EnvVar capture(L"LCDEMU_CAPTURE_DIR", std::nullopt);
    // Wine opens a handle of its own once, two or three seconds into the
    // run: the first reading comes after that, and a leak shows over the
    // 3,000 frames after it (twelve rounds of the schedule).
    soak::Result r = soak::run(4000, 1000, 6000);
    ASSERT_EQ(r.frames, r.firstFrame + 3000);
    EXPECT_GE(r.screenshots, 1u) << "the schedule took screenshots";
    EXPECT_GT(r.notifications, 0u);
    std::string trail;
    for (uint32_t h : r.handleTrail) trail += std::to_string(h) + " ";
    EXPECT_EQ(r.last.handles, r.first.handles) << "handles every 250 frames: " << trail;
    EXPECT_EQ(r.last.gdiObjects, r.first.gdiObjects);
    EXPECT_EQ(r.last.userObjects, r.first.userObjects);
}
