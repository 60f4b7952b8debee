#include "Warning.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

const Thresholds processor{85, 95};

// The levels a figure goes through as its values come one after the other.
std::vector<Warning> levels(const std::vector<double>& values, Thresholds t = processor) {
    WarningState state;
    std::vector<Warning> out;
    for (double v : values) out.push_back(state.follow(v, t, true));
    return out;
}

constexpr Warning N = Warning::None, W = Warning::Warm, H = Warning::Hot;

}  // namespace

TEST(Warning, LevelsFromTheLevelBeforeAndTheValue) {
    struct Case {
        Warning previous;
        double value;
        Warning level;
    };
    const Case cases[] = {
        // Rising: each threshold counts from its own value on.
        {N, 0, N}, {N, 84.9, N}, {N, 85, W}, {N, 94.9, W}, {N, 95, H}, {N, 1000, H},
        {W, 95, H}, {W, 84, W},
        // Falling: a level is left only a little below its threshold.
        {H, 93, H}, {H, 92.9, W}, {H, 83, W}, {H, 82.9, N},
        {W, 83, W}, {W, 82.9, N},
        {N, -40, N}, {H, std::nan(""), N},
    };
    for (const Case& c : cases)
        EXPECT_EQ(warningLevel(c.previous, c.value, processor), c.level)
            << static_cast<int>(c.previous) << " at " << c.value;
    // Warm and hot the same: straight to hot.
    EXPECT_EQ(warningLevel(N, 90, Thresholds{90, 90}), H);
    EXPECT_EQ(warningLevel(H, 88, Thresholds{90, 90}), H);
    EXPECT_EQ(warningLevel(H, 87.9, Thresholds{90, 90}), N);
}

TEST(Warning, AFigureAtTheEdgeDoesNotFlicker) {
    // Around the hot threshold, then the warm one, then away.
    EXPECT_EQ(levels({94, 95, 94, 96, 93.5, 95, 92, 94, 86, 85, 84, 83, 85, 82}),
              (std::vector<Warning>{W, H, H, H, H, H, W, W, W, W, W, W, W, N}));
    // The same value again never changes the level.
    for (double v : {82.0, 83.0, 84.0, 85.0, 93.0, 94.0, 95.0})
        for (Warning start : {N, W, H}) {
            const Warning once = warningLevel(start, v, processor);
            EXPECT_EQ(warningLevel(once, v, processor), once) << v;
        }
}

TEST(Warning, OffMeansNoneAndOnAgainStartsAfresh) {
    WarningState state;
    EXPECT_EQ(state.follow(96, processor, true), H);
    EXPECT_EQ(state.follow(96, processor, false), N);
    // Back on at 94: no memory of the hot level before.
    EXPECT_EQ(state.follow(94, processor, true), W);
    state.follow(96, processor, true);
    state.reset();
    EXPECT_EQ(state.follow(94, processor, true), W);
}

TEST(Warning, ColoursAreTheHouseAmberAndRed) {
    EXPECT_EQ(warningText(N, 0xFF00C8C8), 0xFF00C8C8u);
    EXPECT_EQ(warningText(W, 0xFF00C8C8), 0xFFFF961Cu);
    EXPECT_EQ(warningText(H, 0xFF32C864), 0xFFEC342Cu);
    EXPECT_EQ(warningFill(N, 0x64FF0000), 0x64FF0000u);
    EXPECT_EQ(warningFill(W, 0x64FF0000), 0x64FF961Cu);
    EXPECT_EQ(warningFill(H, 0xC8008BC1), 0xC8EC342Cu);
}
