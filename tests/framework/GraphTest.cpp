/*
 * Checks image blending and the history graph by drawing into 320 x 240 bitmaps and reading the
 * pixels back. The blend tests write raw values into two bitmaps, blend the second into the first
 * and compare the result with a floating-point formula or a fixed value. The graph tests share a
 * fixture that owns the canvas, the surface and the brushes. They look at single pixels, at the
 * box around the caption, and at the history list, which a draw call may lengthen or trim.
 */
#include "Canvas.h"
#include "Graph.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <list>
#include <vector>

using namespace Gdiplus;

namespace {

// Direct access to a 320 x 240 PARGB bitmap's pixels.
std::vector<uint32_t> pixels(Bitmap& bitmap) {
    Rect all(0, 0, 320, 240);
    BitmapData data{};
    bitmap.LockBits(&all, ImageLockModeRead, PixelFormat32bppPARGB, &data);
    std::vector<uint32_t> out(320 * 240);
    // Rows are copied one by one because the distance between them is data.Stride, which need not
    // equal the 1280 bytes of a row.
    for (int r = 0; r < 240; ++r)
        std::memcpy(&out[r * 320], static_cast<BYTE*>(data.Scan0) + r * data.Stride, 320 * 4);
    bitmap.UnlockBits(&data);
    return out;
}

// The values must hold all 76,800 pixels, top row first. They go in as raw 32-bit words in the
// bitmap's own format, so alpha and colour need not agree as premultiplied values normally would.
void setPixels(Bitmap& bitmap, const std::vector<uint32_t>& values) {
    Rect all(0, 0, 320, 240);
    BitmapData data{};
    bitmap.LockBits(&all, ImageLockModeWrite, PixelFormat32bppPARGB, &data);
    for (int r = 0; r < 240; ++r)
        std::memcpy(static_cast<BYTE*>(data.Scan0) + r * data.Stride, &values[r * 320], 320 * 4);
    bitmap.UnlockBits(&data);
}

// The blend of one channel as the double-precision formula gives it.
int formula(int d, int s, int mode) {
    double df = d / 255.0, sf = s / 255.0, r;
    if (mode == 0)
        r = sf * df;
    else if (mode == 1)
        r = sf + df;
    else if (mode == 2)
        r = df - sf;
    else
        r = 0.0;
    r = r < 0.0 ? 0.0 : r > 1.0 ? 1.0 : r;
    // The cast truncates, it does not round: multiplying 200 by 64 gives 50.196, so 50.
    return static_cast<int>(r * 255.0) & 0xFF;
}

}  // namespace

TEST(BlendImages, MatchesTheFormulaForEveryPairOfChannelValues) {
    // 76,800 pixels hold all 65,536 (destination, source) pairs; each
    // channel gets them in a different arrangement.
    std::vector<uint32_t> dst(320 * 240), src(320 * 240);
    for (uint32_t i = 0; i < dst.size(); ++i) {
        uint32_t pair = i % 65536, d = pair / 256, s = pair % 256;
        // Green gets the pair swapped. Adding 77 and multiplying by the odd number 3 are both
        // one-to-one modulo 256, so blue still meets every pair. For i = 258, red has (1, 2),
        // green (2, 1) and blue (78, 6).
        uint32_t d2 = s, s2 = d, d3 = (d + 77) & 0xFF, s3 = (s * 3) & 0xFF;
        dst[i] = 0x12000000u | d << 16 | d2 << 8 | d3;
        src[i] = 0x34000000u | s << 16 | s2 << 8 | s3;
    }
    for (int mode : {0, 1, 2, 3, -1}) {  // multiply, add, subtract, two unknown modes
        Bitmap destination(320, 240, PixelFormat32bppPARGB), source(320, 240, PixelFormat32bppPARGB);
        setPixels(destination, dst);
        setPixels(source, src);
        Tiravo::blendImages(&destination, &source, mode);
        std::vector<uint32_t> out = pixels(destination);
        int wrong = 0;
        for (uint32_t i = 0; i < out.size(); ++i) {
            // The result must be opaque although the inputs carry alpha 0x12 and 0x34.
            uint32_t expected = 0xFF000000u;
            for (int shift : {16, 8, 0})
                expected |= static_cast<uint32_t>(formula((dst[i] >> shift) & 0xFF, (src[i] >> shift) & 0xFF, mode))
                            << shift;
            // The counter rises on a mismatch alone, so at most four pixels per mode are printed
            // while all of them are counted.
            if (out[i] != expected && ++wrong < 5)
                ADD_FAILURE() << "mode " << mode << " pixel " << i << std::hex << ": " << out[i] << " != " << expected;
        }
        EXPECT_EQ(wrong, 0) << "mode " << mode;
    }
}

TEST(BlendImages, CommonCases) {
    struct Case {
        int mode;
        uint32_t destination, source, expected;
    };
    const Case cases[] = {
        {Tiravo::Multiply, 0x80102030, 0xFFFFFFFF, 0xFF102030},  // white leaves colours, makes opaque
        {Tiravo::Multiply, 0xFF102030, 0xFF000000, 0xFF000000},  // black blackens
        {Tiravo::Multiply, 0xFFC8C8C8, 0xFF404040, 0xFF323232},  // a panel: 200 * 64 / 255
        {Tiravo::Add, 0xFFC0C0C0, 0xFF808080, 0xFFFFFFFF},       // saturates
        {Tiravo::Subtract, 0xFF404040, 0xFF808080, 0xFF000000},  // stops at 0
        {7, 0xFFFFFFFF, 0xFFFFFFFF, 0xFF000000},                 // unknown mode
    };
    for (const Case& c : cases) {
        Bitmap destination(320, 240, PixelFormat32bppPARGB), source(320, 240, PixelFormat32bppPARGB);
        setPixels(destination, std::vector<uint32_t>(320 * 240, c.destination));
        setPixels(source, std::vector<uint32_t>(320 * 240, c.source));
        Tiravo::blendImages(&destination, &source, c.mode);
        auto out = pixels(destination);
        EXPECT_EQ(out[0], c.expected) << c.mode;
        EXPECT_EQ(out[320 * 240 - 1], c.expected) << c.mode;
    }
}

namespace {

class HistoryGraph : public testing::Test {
protected:
    HistoryGraph() {
        SolidBrush black(Color(255, 0, 0, 0));
        graphics.FillRectangle(&black, 0, 0, 320, 240);
    }
    void draw(int value, std::list<int32_t>& history, int width, int barValue, bool push,
              const std::wstring& caption = L"CPU") {
        canvas.drawHistoryGraph(graphics, caption, captionBrush, value, history, levelBrush, barBrush, pen, 10, 20,
                                width, 4, 18, barValue, push);
    }
    // The box around every pixel of the caption's colour (any red in it:
    // nothing else drawn is red), or an empty box.
    struct Box {
        // Left and top start too large, right and bottom too small, so the first matching pixel
        // sets all four edges.
        int left = 320, top = 240, right = -1, bottom = -1;
        bool operator==(const Box&) const = default;
        friend void PrintTo(const Box& b, std::ostream* os) {
            *os << "(" << b.left << "," << b.top << ")-(" << b.right << "," << b.bottom << ")";
        }
    };
    Box captionBox() {
        Box box;
        auto all = pixels(surface);
        // Requiring both red and blue singles out the white caption: the level has just blue, the
        // bar just red and the columns just green. The threshold 0x40 drops the faintest edge
        // pixels of the letters.
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x)
                if ((all[y * 320 + x] >> 16 & 0xFF) >= 0x40 && (all[y * 320 + x] & 0xFF) >= 0x40) {
                    box.left = std::min(box.left, x);
                    box.top = std::min(box.top, y);
                    box.right = std::max(box.right, x);
                    box.bottom = std::max(box.bottom, y);
                }
        return box;
    }
    // Alpha is masked off, so expected colours are written as plain 0xRRGGBB.
    uint32_t at(int x, int y) {
        Color c;
        surface.GetPixel(x, y, &c);
        return c.GetValue() & 0xFFFFFF;
    }

    // Members are built in this order and destroyed in reverse. The canvas comes first because
    // GDI+ must be running before the bitmap, brushes and pen exist, and until they are gone; the
    // surface must likewise outlive the graphics drawing on it.
    Tiravo::Canvas canvas;
    Bitmap surface{320, 240, PixelFormat32bppPARGB};
    Graphics graphics{&surface};
    SolidBrush captionBrush{Color(255, 255, 255, 255)};
    SolidBrush levelBrush{Color(255, 0, 0, 200)};
    SolidBrush barBrush{Color(255, 200, 0, 0)};
    Pen pen{Color(255, 0, 255, 0), 1.0f};
};

}  // namespace

TEST_F(HistoryGraph, DrawsLevelBarAndColumnsNewestRightmost) {
    // Without smoothing, edges fall on whole pixels, which the exact colour comparisons below
    // depend on.
    Tiravo::applyRenderingSettings(graphics);
    std::list<int32_t> history = {0, 50};
    draw(30, history, 20, 40, true);
    EXPECT_EQ(history, (std::list<int32_t>{30, 0, 50}));

    const uint32_t level = 0x0000C8, bar = 0xC80000, column = 0x00FF00, black = 0;
    // The level fills x 10..29, y 90..119; the bar x 34..51, y 80..119.
    EXPECT_EQ(at(15, 90), level);
    EXPECT_EQ(at(15, 89), black);
    EXPECT_EQ(at(34, 80), bar);
    EXPECT_EQ(at(51, 119), bar);
    EXPECT_EQ(at(52, 119), black);
    EXPECT_EQ(at(34, 79), black);
    // Columns from (c, 119) up to (c, 119 - v): newest at x 29.
    EXPECT_EQ(at(29, 119), column);
    // A column includes both end points, so value 30 covers 31 rows and its top, 119 - 30 = 89,
    // stands one row above the level's top at 90.
    EXPECT_EQ(at(29, 89), column);
    EXPECT_EQ(at(28, 119), column);  // the zero value still draws its bottom pixel
    EXPECT_EQ(at(28, 118), level);
    EXPECT_EQ(at(27, 69), column);
    EXPECT_EQ(at(27, 68), black);
    EXPECT_EQ(at(26, 119), level);  // no fourth value
}

TEST_F(HistoryGraph, TheCaptionSitsAtTheGraphsLowerLeft) {
    Tiravo::applyRenderingSettings(graphics);
    std::list<int32_t> history;
    draw(0, history, 201, 0, false, L"");
    EXPECT_EQ(captionBox(), Box{}) << "an empty caption draws nothing";

    // The text's origin is 2 right of the graph and 81 below its top (here
    // 12, 101); the letters, with GDI+'s own margin, cover this box. Drawn
    // last, the caption lies over the level and the columns.
    const Box cpu{16, 105, 45, 114};
    draw(0, history, 201, 0, false, L"CPU");
    EXPECT_EQ(captionBox(), cpu);
    history = {60, 60, 60};
    // Nothing clears the surface between draws. This level, 90 high and 201 wide, paints over the
    // earlier caption, so the box found belongs to the new text. The three columns sit at the
    // right end, x 208 to 210, clear of the letters.
    draw(90, history, 201, 50, false, L"CPU");
    EXPECT_EQ(captionBox(), cpu);
    EXPECT_EQ(at(16, 119), 0x0000C8u);  // the level beneath it
}

TEST_F(HistoryGraph, KeepsWidthValuesAndShrinksOneAtATime) {
    std::list<int32_t> full = {1, 2, 3, 4, 5};
    draw(9, full, 5, 0, true);
    EXPECT_EQ(full, (std::list<int32_t>{9, 1, 2, 3, 4}));

    std::list<int32_t> tooLong = {1, 2, 3, 4, 5, 6, 7, 8};
    // One call removes at most one value: 8 grow to 9 with the push and fall back to 8, still
    // above the width of 5. The next call pushes nothing and so gets down to 7.
    draw(9, tooLong, 5, 0, true);
    EXPECT_EQ(tooLong.size(), 8u);
    draw(9, tooLong, 5, 0, false);
    EXPECT_EQ(tooLong.size(), 7u);
    // Trimming takes the oldest value from the back, so the 9 pushed by the first call stays in
    // front.
    EXPECT_EQ(tooLong.front(), 9);

    std::list<int32_t> unchanged = {4, 5};
    draw(7, unchanged, 5, 0, false);
    EXPECT_EQ(unchanged, (std::list<int32_t>{4, 5}));
}
