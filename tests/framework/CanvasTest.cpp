#include "Canvas.h"
#include "Transition.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

using namespace Gdiplus;

namespace {

void fill(Bitmap* bitmap, const Color& colour, int x = 0, int y = 0, int w = 320, int h = 240) {
    Graphics g(bitmap);
    SolidBrush brush(colour);
    g.FillRectangle(&brush, x, y, w, h);
}

struct Bgra {
    BYTE b, g, r, a;
};

Bgra pixelAt(const BYTE* pixels, size_t offset) {
    return {pixels[offset], pixels[offset + 1], pixels[offset + 2], pixels[offset + 3]};
}

}  // namespace

TEST(LcdPixels, RowsRunTopDownInBgrOrder) {
    Tiravo::Canvas canvas;
    Bitmap* b = canvas.getBitmap();
    fill(b, Color(255, 0, 0, 0));
    fill(b, Color(255, 10, 20, 30), 0, 0, 1, 1);      // top-left
    fill(b, Color(255, 40, 50, 60), 319, 0, 1, 1);    // top-right
    fill(b, Color(255, 70, 80, 90), 0, 239, 1, 1);    // bottom-left
    fill(b, Color(255, 100, 110, 120), 319, 239, 1, 1);  // bottom-right

    auto pixels = canvas.toLcdPixels();
    ASSERT_TRUE(pixels);
    EXPECT_EQ(canvas.getLastStatus(), Ok);
    struct Corner {
        size_t offset;
        BYTE r, g, b;
    };
    for (const Corner& c : {Corner{0, 10, 20, 30}, Corner{1276, 40, 50, 60}, Corner{239 * 1280, 70, 80, 90},
                            Corner{307200 - 4, 100, 110, 120}}) {
        Bgra p = pixelAt(pixels.get(), c.offset);
        EXPECT_EQ(p.b, c.b) << c.offset;
        EXPECT_EQ(p.g, c.g) << c.offset;
        EXPECT_EQ(p.r, c.r) << c.offset;
    }
    // Next to a corner the picture is black again.
    Bgra inner = pixelAt(pixels.get(), 4);
    EXPECT_EQ(inner.r + inner.g + inner.b, 0);
}

TEST(LcdPixels, RedCanvasGivesRedInEveryPixel) {
    Tiravo::Canvas canvas;
    fill(canvas.getBitmap(), Color(255, 255, 0, 0));
    auto pixels = canvas.toLcdPixels();
    size_t wrong = 0;
    for (size_t i = 0; i < Tiravo::LcdPixelBytes; i += 4)
        if (pixels[i] != 0 || pixels[i + 1] != 0 || pixels[i + 2] != 255) ++wrong;
    EXPECT_EQ(wrong, 0u);
}

TEST(Compose, WithoutAPreviousSurfaceDrawsCurrentAtOrigin) {
    Tiravo::Canvas canvas;
    Bitmap current(320, 240, PixelFormat32bppPARGB);
    fill(&current, Color(255, 0, 0, 255));
    fill(&current, Color(255, 0, 255, 0), 0, 0, 1, 1);
    // Type and progress do not matter without a previous surface.
    canvas.compose(&current, nullptr, 0.5f, Tiravo::LcdWidth);
    Color c;
    canvas.getBitmap()->GetPixel(0, 0, &c);
    EXPECT_EQ(c.GetValue(), Color(255, 0, 255, 0).GetValue());
    canvas.getBitmap()->GetPixel(319, 239, &c);
    EXPECT_EQ(c.GetValue(), Color(255, 0, 0, 255).GetValue());
}

TEST(Compose, SlidesBothSurfacesOntoTheCanvas) {
    Tiravo::Canvas canvas;
    Bitmap old(320, 240, PixelFormat32bppPARGB), fresh(320, 240, PixelFormat32bppPARGB), last(320, 240,
                                                                                               PixelFormat32bppPARGB);
    fill(&old, Color(255, 255, 0, 0));
    fill(&fresh, Color(255, 0, 255, 0));
    fill(&last, Color(255, 0, 0, 255));
    canvas.compose(&last, nullptr, 0.0f, 3);

    // Type 3 at p = 0.4: the new page at y 183, the old one at y -57.
    canvas.compose(&fresh, &old, 0.4f, 3);
    Color c;
    canvas.getBitmap()->GetPixel(10, 182, &c);
    EXPECT_EQ(c.GetValue(), Color(255, 255, 0, 0).GetValue());
    canvas.getBitmap()->GetPixel(10, 183, &c);
    EXPECT_EQ(c.GetValue(), Color(255, 0, 255, 0).GetValue());

    // Type 0 at p = 0.2: new page x -314 (columns 0..5), old page x 6 onwards.
    canvas.compose(&last, nullptr, 0.0f, 3);
    canvas.compose(&fresh, &old, 0.2f, 0);
    canvas.getBitmap()->GetPixel(5, 100, &c);
    EXPECT_EQ(c.GetValue(), Color(255, 0, 255, 0).GetValue());
    canvas.getBitmap()->GetPixel(6, 100, &c);
    EXPECT_EQ(c.GetValue(), Color(255, 255, 0, 0).GetValue());

    // Any other type draws both at the origin, the current one on top.
    canvas.compose(&fresh, &old, 0.5f, 5);
    canvas.getBitmap()->GetPixel(160, 120, &c);
    EXPECT_EQ(c.GetValue(), Color(255, 0, 255, 0).GetValue());
}

namespace {

struct ComposeFixture {
    ComposeFixture() {
        fill(&old, Color(255, 255, 0, 0));
        fill(&fresh, Color(255, 0, 255, 0));
        fill(&last, Color(255, 0, 0, 255));
    }
    // Composes one frame over a known last picture; returns the column colours of row 100.
    std::vector<ARGB> row(Bitmap* current, Bitmap* previous, float p, int32_t type) {
        canvas.compose(&last, nullptr, 0.0f, 3);
        canvas.compose(current, previous, p, type);
        std::vector<ARGB> out;
        for (int x = 0; x < 320; ++x) {
            Color c;
            canvas.getBitmap()->GetPixel(x, 100, &c);
            out.push_back(c.GetValue());
        }
        return out;
    }
    Tiravo::Canvas canvas;
    Bitmap old{320, 240, PixelFormat32bppPARGB}, fresh{320, 240, PixelFormat32bppPARGB},
        last{320, 240, PixelFormat32bppPARGB};
};

const ARGB red = Color(255, 255, 0, 0).GetValue(), green = Color(255, 0, 255, 0).GetValue();

}  // namespace

TEST(Compose, SlideFromLeftPixelsOnEachFrame) {
    ComposeFixture f;
    // Columns where the new page (green) ends and the old (red) begins.
    const int newX[] = {-320, -314, -293, -244, -160, -76, -27, -6, 0, 0};
    float p = 0.0f;
    for (int i = 0; i < 10; ++i) {
        p += 0.1f;
        if (p > 1.0f) p = 1.0f;
        auto row = f.row(&f.fresh, &f.old, p, Tiravo::SlideFromLeft);
        int greens = 0, reds = 0;
        for (ARGB c : row) {
            greens += c == green;
            reds += c == red;
        }
        EXPECT_EQ(greens, newX[i] + 320) << "p " << p;
        EXPECT_EQ(reds, 320 - (newX[i] + 320)) << "p " << p;
        if (newX[i] > -320) {
            EXPECT_EQ(row[newX[i] + 319], green) << "p " << p;
        }
    }
}

TEST(Compose, AReversalContinuesFromTheSamePicture) {
    ComposeFixture f;
    // Three frames into a slide from the right, then back with a slide from
    // the left restarted at 1 - p: the same picture, roles swapped.
    auto before = f.row(&f.fresh, &f.old, 0.3f, Tiravo::SlideFromRight);
    auto after = f.row(&f.old, &f.fresh, 1.0f - 0.3f, Tiravo::SlideFromLeft);
    EXPECT_EQ(before, after);
}

TEST(Compose, HalfWayAndEnd) {
    ComposeFixture f;
    auto half = f.row(&f.fresh, &f.old, 0.5f, Tiravo::SlideFromRight);
    EXPECT_EQ(half[159], red);
    EXPECT_EQ(half[160], green);
    auto end = f.row(&f.fresh, &f.old, 1.0f, Tiravo::SlideFromRight);
    EXPECT_EQ(std::count(end.begin(), end.end(), green), 320);
}

TEST(RenderingSettings, TextIsGreyscaleAntiAliasedWhateverTheDesktopSmooths) {
    // Coverage recorded once is exact only for grey-scale text, and the LCD's
    // subpixels are not the monitor's: no desktop setting may decide it.
    Tiravo::Canvas canvas;  // GDI+ up
    Bitmap bitmap(8, 8, PixelFormat32bppPARGB);
    Graphics g(&bitmap);
    g.SetTextRenderingHint(TextRenderingHintClearTypeGridFit);
    Tiravo::applyRenderingSettings(g);
    EXPECT_EQ(g.GetTextRenderingHint(), TextRenderingHintAntiAliasGridFit);
    EXPECT_EQ(g.GetSmoothingMode(), SmoothingModeNone);
    EXPECT_EQ(g.GetPixelOffsetMode(), PixelOffsetModeNone);
    EXPECT_EQ(g.GetCompositingMode(), CompositingModeSourceOver);
}

namespace {

// A surface of one opaque colour with a clear hole and, when asked, a band of
// half-transparent blue near the bottom, after rows of opaque ones.
void paintSurface(Bitmap& surface, const Color& colour, bool partTransparent) {
    fill(&surface, colour);
    Graphics g(&surface);
    g.SetCompositingMode(CompositingModeSourceCopy);
    SolidBrush clear(Color(0, 0, 0, 0));
    g.FillRectangle(&clear, 40, 30, 100, 50);
    if (partTransparent) {
        SolidBrush half(Color(128, 0, 0, 255));
        g.FillRectangle(&half, 0, 210, 60, 10);
    }
}

std::vector<uint32_t> pixelsOf(Bitmap& bitmap) {
    std::vector<uint32_t> out(320 * 240);
    Rect all(0, 0, 320, 240);
    BitmapData data{};
    if (bitmap.LockBits(&all, ImageLockModeRead, PixelFormat32bppPARGB, &data) != Ok) return {};
    for (int y = 0; y < 240; ++y)
        std::copy_n(reinterpret_cast<const uint32_t*>(static_cast<const BYTE*>(data.Scan0) + y * data.Stride), 320,
                    out.begin() + y * 320);
    bitmap.UnlockBits(&data);
    return out;
}

}  // namespace

// What GDI+ itself draws of the same surfaces over the same last picture:
// clear pixels leave the last frame, and a part-transparent pixel anywhere,
// past rows already copied, is blended.
TEST(Compose, GivesWhatGdiPlusDrawsOverTheLastPicture) {
    struct Case {
        const char* name;
        bool partInCurrent, partInPrevious, slide;
    };
    for (const Case& c : {Case{"opaque and clear", false, false, false}, Case{"part-transparent", true, false, false},
                          Case{"slide", false, false, true}, Case{"slide, part-transparent entering", true, false, true},
                          Case{"slide, part-transparent leaving", false, true, true}}) {
        Bitmap last(320, 240, PixelFormat32bppPARGB), current(320, 240, PixelFormat32bppPARGB),
            previous(320, 240, PixelFormat32bppPARGB), expected(320, 240, PixelFormat32bppPARGB);
        fill(&last, Color(255, 0, 0, 255));
        fill(&last, Color(255, 255, 255, 0), 0, 0, 320, 120);
        paintSurface(current, Color(255, 0, 255, 0), c.partInCurrent);
        paintSurface(previous, Color(255, 255, 0, 0), c.partInPrevious);

        Tiravo::Canvas canvas;
        canvas.compose(&last, nullptr, 0.0f, 3);
        const float progress = 0.3f;
        canvas.compose(&current, c.slide ? &previous : nullptr, progress, Tiravo::SlideFromRight);

        {
            Graphics g(&expected);
            Tiravo::applyRenderingSettings(g);
            g.DrawImage(&last, 0, 0);
            if (c.slide) {
                Tiravo::TransitionOffsets o = Tiravo::transitionOffsets(progress, Tiravo::SlideFromRight);
                g.DrawImage(&previous, o.previousX, o.previousY);
                g.DrawImage(&current, o.currentX, o.currentY);
            } else {
                g.DrawImage(&current, 0, 0);
            }
        }
        std::vector<uint32_t> ours(320 * 240);
        std::memcpy(ours.data(), canvas.lcdRows(), Tiravo::LcdPixelBytes);
        EXPECT_EQ(ours, pixelsOf(expected)) << c.name;
        EXPECT_EQ(canvas.isComposeRepeatable(), !c.slide && !c.partInCurrent) << c.name;
    }
}
