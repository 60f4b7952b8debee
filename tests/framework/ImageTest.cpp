#include "Canvas.h"
#include "SysException.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <objbase.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

using testsupport::BoxWatcher;

// Watches the release of PNG pixel memory: this test program replaces the
// array delete, which frees it, and notes for each watched block how often
// it was freed and whether the GDI+ bitmap over it was still alive then.
// (GDI+ under Wine takes its objects from the process heap, so HeapValidate
// tells a live bitmap from a freed one.)
namespace pixelwatch {

struct Watched {
    const void* pixels;
    void* bitmap;
    int frees;
    bool bitmapAliveAtFree;
};
Watched watched[32];
int count = 0;
std::atomic<bool> on{false};

void note(void* block) {
    if (!block || !on.load()) return;
    for (int i = 0; i < count; ++i)
        if (watched[i].pixels == block) {
            ++watched[i].frees;
            watched[i].bitmapAliveAtFree = HeapValidate(GetProcessHeap(), 0, watched[i].bitmap) != FALSE;
        }
}

}  // namespace pixelwatch

void operator delete[](void* block) noexcept {
    pixelwatch::note(block);
    std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    pixelwatch::note(block);
    std::free(block);
}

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

TEST_F(Images, DestroyingTheCanvasReleasesEachCachedImageOnceBitmapBeforePixels) {
    std::vector<Gdiplus::Bitmap*> bitmaps;
    pixelwatch::count = 0;
    for (uint64_t id : {900u, 130u, 131u, 133u}) {
        Gdiplus::Bitmap* image = canvas->loadImage(id, true);
        ASSERT_NE(image, nullptr) << id;
        // A bitmap over memory of our own hands that memory out when locked
        // in its own format.
        Gdiplus::Rect all(0, 0, static_cast<INT>(image->GetWidth()), static_cast<INT>(image->GetHeight()));
        Gdiplus::BitmapData data{};
        ASSERT_EQ(image->LockBits(&all, Gdiplus::ImageLockModeRead, PixelFormat32bppPARGB, &data), Gdiplus::Ok);
        image->UnlockBits(&data);
        pixelwatch::watched[pixelwatch::count++] = {data.Scan0, image, 0, false};
        bitmaps.push_back(image);
    }
    Gdiplus::Bitmap* bmp = canvas->loadImage(902, false);
    ASSERT_NE(bmp, nullptr);
    bitmaps.push_back(bmp);
    for (Gdiplus::Bitmap* b : bitmaps) ASSERT_TRUE(HeapValidate(GetProcessHeap(), 0, b));

    pixelwatch::on = true;
    canvas.reset();
    pixelwatch::on = false;

    for (int i = 0; i < pixelwatch::count; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pixelwatch::watched[i].frees, 1);
        EXPECT_FALSE(pixelwatch::watched[i].bitmapAliveAtFree) << "pixels freed under a live bitmap";
    }
    pixelwatch::count = 0;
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
