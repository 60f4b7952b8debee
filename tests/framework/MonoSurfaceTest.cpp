/*
 * Draws on a 160 by 43 surface with GDI+ and reads the result back as pixels that are either on or
 * off. Drawing goes through the surface's graphics; exportTo then gives one byte per pixel, row
 * after row, while lit asks about a single pixel. The drawing tests share a fixture whose canvas
 * outlives the surfaces made in the test body, but the brightness rule needs only colour values
 * and runs without it.
 */
#include "Canvas.h"
#include "MonoPage.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Gdiplus;

namespace {

// GDI+ runs while a canvas lives.
struct MonoSurfaceTest : ::testing::Test {
    Tiravo::Canvas canvas;
};

void fill(Tiravo::MonoSurface& surface, const Color& colour, int x, int y, int w, int h) {
    SolidBrush brush(colour);
    surface.graphics().FillRectangle(&brush, x, y, w, h);
}

}  // namespace

// Greys 0x7F and 0x80 sit on either side of the threshold. Green alone is lit while red and blue
// are not, so the channels are weighted: a plain average would give each of them 255 / 3 = 85,
// which is dark.
TEST(MonoLit, BrightnessDecidesAtTheThreshold) {
    struct Case {
        uint32_t argb;
        bool lit;
    };
    for (const Case& c : {Case{0xFF000000, false}, Case{0xFFFFFFFF, true}, Case{0xFF808080, true},
                          Case{0xFF7F7F7F, false}, Case{0xFF00FF00, true}, Case{0xFFFF0000, false},
                          Case{0xFF0000FF, false}})
        EXPECT_EQ(Tiravo::monoLit(c.argb), c.lit) << std::hex << c.argb;
}

TEST_F(MonoSurfaceTest, ExportsRowsTopDownAsFullOrEmptyBytes) {
    Tiravo::MonoSurface surface;
    fill(surface, Color(255, 255, 255, 255), 0, 0, 1, 1);      // top-left
    fill(surface, Color(255, 255, 255, 255), 159, 0, 1, 1);    // top-right
    fill(surface, Color(255, 200, 200, 200), 0, 42, 1, 1);     // bottom-left, bright enough
    fill(surface, Color(255, 100, 100, 100), 159, 42, 1, 1);   // bottom-right, too dark
    // Prefilled with 7, neither 0 nor 255, so a byte that exportTo leaves unwritten fails the loop
    // below.
    std::vector<BYTE> bytes(Tiravo::MonoPixelBytes, 7);
    ASSERT_TRUE(surface.exportTo(bytes.data()));
    size_t lit = 0;
    for (BYTE b : bytes) {
        EXPECT_TRUE(b == 0 || b == 255);
        lit += b == 255;
    }
    EXPECT_EQ(lit, 3u);
    EXPECT_EQ(bytes[0], 255);
    EXPECT_EQ(bytes[159], 255);
    EXPECT_EQ(bytes[42 * 160], 255);
    EXPECT_EQ(bytes[42 * 160 + 159], 0);
    EXPECT_TRUE(surface.lit(159, 0));
    EXPECT_FALSE(surface.lit(1, 0));
}

TEST_F(MonoSurfaceTest, TextLightsPixelsOnlyWhereItIsDrawn) {
    Tiravo::MonoSurface surface;
    FontFamily family(L"Arial");
    Font font(&family, 11, FontStyleRegular, UnitPixel);
    SolidBrush white(Color(255, 255, 255, 255));
    surface.graphics().DrawString(L"CPU 42%", -1, &font, PointF(2, 2), &white);
    std::vector<BYTE> bytes(Tiravo::MonoPixelBytes);
    ASSERT_TRUE(surface.exportTo(bytes.data()));
    int inside = 0, outside = 0;
    for (int y = 0; y < Tiravo::MonoHeight; ++y)
        for (int x = 0; x < Tiravo::MonoWidth; ++x)
            if (bytes[y * Tiravo::MonoWidth + x]) (x < 60 && y < 16 ? inside : outside)++;
    // Wine draws the glyphs' edges grey whatever the hint; the threshold
    // keeps their strokes.
    EXPECT_GT(inside, 40);
    EXPECT_EQ(outside, 0);
}

// The square covers 10 to 14 both ways, so 12 is inside and 9 just outside. Clearing a afterwards
// must leave b lit, which shows that the copy has pixels of its own.
TEST_F(MonoSurfaceTest, ClearDarkensAndCopyTakesThePicture) {
    Tiravo::MonoSurface a, b;
    fill(a, Color(255, 255, 255, 255), 10, 10, 5, 5);
    b.copyFrom(a);
    EXPECT_TRUE(b.lit(12, 12));
    EXPECT_FALSE(b.lit(9, 9));
    a.clear();
    EXPECT_FALSE(a.lit(12, 12));
    EXPECT_TRUE(b.lit(12, 12));
}
