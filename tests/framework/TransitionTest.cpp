#include "Transition.h"

#include <gtest/gtest.h>

using Tiravo::transitionOffsets;

TEST(Transition, SlideFromLeftOverTenFrames) {
    struct Row {
        float p;
        float e;
        int newX, oldX;
    };
    const Row rows[] = {
        {0.1f, 0.0012f, -320, 0},  {0.2f, 0.0182f, -314, 6},  {0.3f, 0.0850f, -293, 27}, {0.4f, 0.2387f, -244, 76},
        {0.5f, 0.5000f, -160, 160}, {0.6f, 0.7613f, -76, 244}, {0.7f, 0.9150f, -27, 293}, {0.8f, 0.9818f, -6, 314},
        {0.9f, 0.9988f, 0, 320},    {1.0f, 1.0000f, 0, 320},
    };
    // The progress as the frame loop accumulates it, not the literal.
    float p = 0.0f;
    for (const Row& row : rows) {
        p += 0.1f;
        if (p > 1.0f) p = 1.0f;
        EXPECT_NEAR(Tiravo::easeTransition(p), row.e, 0.00006) << row.p;
        auto o = transitionOffsets(p, Tiravo::SlideFromLeft);
        EXPECT_EQ(o.currentX, row.newX) << row.p;
        EXPECT_EQ(o.previousX, row.oldX) << row.p;
        EXPECT_EQ(o.currentY, 0);
        EXPECT_EQ(o.previousY, 0);
    }
}

TEST(Transition, EachTypeMovesItsOwnAxis) {
    struct Case {
        int32_t type;
        float p;
        Tiravo::TransitionOffsets expected;
    };
    const Case cases[] = {
        {Tiravo::SlideFromBottom, 0.4f, {0, 183, 0, -57}},
        {Tiravo::SlideFromTop, 0.4f, {0, -183, 0, 57}},
        {Tiravo::SlideFromRight, 0.4f, {244, 0, -76, 0}},
        {Tiravo::SlideFromLeft, 0.5f, {-160, 0, 160, 0}},
        {Tiravo::SlideFromTop, 0.5f, {0, -120, 0, 120}},
        {Tiravo::SlideFromBottom, 1.0f, {0, 0, 0, -240}},
        {5, 0.5f, {0, 0, 0, 0}},
        {-1, 0.3f, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        auto o = transitionOffsets(c.p, c.type);
        EXPECT_EQ(o.currentX, c.expected.currentX) << c.type << " " << c.p;
        EXPECT_EQ(o.currentY, c.expected.currentY) << c.type << " " << c.p;
        EXPECT_EQ(o.previousX, c.expected.previousX) << c.type << " " << c.p;
        EXPECT_EQ(o.previousY, c.expected.previousY) << c.type << " " << c.p;
    }
}

TEST(Transition, EasingIsSymmetricSoReversalsDoNotJump) {
    for (int i = 0; i <= 100; ++i) {
        float p = i / 100.0f;
        EXPECT_NEAR(Tiravo::easeTransition(1.0f - p), 1.0f - Tiravo::easeTransition(p), 1e-6f) << p;
    }
    EXPECT_EQ(Tiravo::easeTransition(0.0f), 0.0f);
    EXPECT_EQ(Tiravo::easeTransition(0.5f), 0.5f);
    EXPECT_EQ(Tiravo::easeTransition(1.0f), 1.0f);
}
