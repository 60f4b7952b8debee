#include "Canvas.h"
#include "SysException.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <objbase.h>

using testsupport::BoxWatcher;

namespace {

// COM for the PNG decoder, as the application object provides it.
class Images : public testing::Test {
protected:
    Images() { CoInitialize(nullptr); }
    ~Images() override {
        canvas.reset();
        CoUninitialize();
    }
    std::unique_ptr<Tiravo::Canvas> canvas = std::make_unique<Tiravo::Canvas>();
};

}  // namespace

TEST_F(Images, IdZeroIsNoImageAndNoMessage) {
    BoxWatcher box(L"Tiravo Image load Error", IDOK, 1500);
    EXPECT_EQ(canvas->loadImage(0, false), nullptr);
    EXPECT_EQ(canvas->loadImage(0, true), nullptr);
    EXPECT_FALSE(box.result());
}

TEST_F(Images, EveryShippedPictureLoadsAtItsSize) {
    struct Case {
        uint64_t id;
        bool isPng;
        UINT width, height;
    };
    const Case cases[] = {
        {104, false, 34, 22},  {105, false, 320, 240}, {107, false, 320, 240}, {108, false, 320, 240},
        {304, false, 320, 240}, {106, true, 320, 240}, {130, true, 25, 37},    {136, true, 25, 37},
        {131, true, 18, 37},   {137, true, 18, 37},    {132, true, 42, 37},    {133, true, 42, 37},
        {134, true, 42, 37},   {135, true, 42, 37},
    };
    BoxWatcher box(L"Tiravo Image load Error", IDOK, 1500);
    for (const Case& c : cases) {
        Gdiplus::Bitmap* image = canvas->loadImage(c.id, c.isPng);
        ASSERT_NE(image, nullptr) << c.id;
        EXPECT_EQ(image->GetWidth(), c.width) << c.id;
        EXPECT_EQ(image->GetHeight(), c.height) << c.id;
    }
    EXPECT_FALSE(box.result());
    for (int size : {16, 32, 48}) {
        Tiravo::UniqueIcon icon(static_cast<HICON>(
            LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(300), IMAGE_ICON, size, size, LR_DEFAULTCOLOR)));
        EXPECT_TRUE(icon) << "icon " << size;
    }
}

TEST_F(Images, TheCacheHandsOutOneBitmapPerId) {
    Gdiplus::Bitmap* first = canvas->loadImage(902, false);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(canvas->loadImage(902, false), first);
    // Keyed by id alone: asking for a PNG of the same number gives the bitmap.
    EXPECT_EQ(canvas->loadImage(902, true), first);
    Gdiplus::Bitmap* png = canvas->loadImage(900, true);
    ASSERT_NE(png, nullptr);
    EXPECT_EQ(canvas->loadImage(900, true), png);
    EXPECT_NE(png, first);
}

TEST_F(Images, SemiTransparentPngBlendsOverASurface) {
    Gdiplus::Bitmap* png = canvas->loadImage(900, true);
    ASSERT_NE(png, nullptr);
    EXPECT_EQ(png->GetPixelFormat(), PixelFormat32bppPARGB);
    Gdiplus::Bitmap surface(320, 240, PixelFormat32bppPARGB);
    Gdiplus::Graphics g(&surface);
    Tiravo::applyRenderingSettings(g);
    Gdiplus::SolidBrush white(Gdiplus::Color(255, 255, 255, 255));
    g.FillRectangle(&white, 0, 0, 320, 240);
    g.DrawImage(png, 10, 10);
    Gdiplus::Color half, opaque, outside;
    surface.GetPixel(10, 10, &half);
    surface.GetPixel(12, 11, &opaque);
    surface.GetPixel(14, 10, &outside);
    EXPECT_EQ(half.GetR(), 255);
    EXPECT_NEAR(half.GetG(), 127, 2);
    EXPECT_NEAR(half.GetB(), 127, 2);
    EXPECT_EQ(opaque.GetValue(), Gdiplus::Color(255, 0, 0, 255).GetValue());
    EXPECT_EQ(outside.GetValue(), Gdiplus::Color(255, 255, 255, 255).GetValue());
}

TEST_F(Images, AnUndecodablePngShowsTheNullBoxEachTime) {
    for (uint64_t id : {901u, 950u}) {  // corrupt, missing
        for (int attempt = 0; attempt < 2; ++attempt) {  // nothing cached: the box comes again
            BoxWatcher box(L"Tiravo Image load Error");
            EXPECT_EQ(canvas->loadImage(id, true), nullptr) << id;
            auto seen = box.result();
            ASSERT_TRUE(seen) << id;
            EXPECT_EQ(seen->text, L"NULL");
        }
    }
}

TEST_F(Images, AMissingBitmapIsADrawingError) {
    try {
        canvas->loadImage(951, false);
        ADD_FAILURE() << "no exception";
    } catch (const Tiravo::SysException& e) {
        EXPECT_EQ(e.title, L"Drawing Error");
        EXPECT_EQ(e.message.rfind(L"Failed to load bitmap: ", 0), 0u) << testsupport::toUtf8(e.message);
        EXPECT_EQ(e.message, L"Failed to load bitmap: " + Tiravo::Canvas::statusText(canvas->getLastStatus()));
        EXPECT_NE(canvas->getLastStatus(), 0);
    }
    // Not cached: the next good load starts from a clean status.
    canvas->setLastStatus(0);
    EXPECT_NE(canvas->loadImage(104, false), nullptr);
}
