#include "PageFixture.h"

#include "Canvas.h"

#include <algorithm>
#include <cstdlib>

Pixels::Pixels(Gdiplus::Bitmap* bitmap) {
    width = static_cast<int>(bitmap->GetWidth());
    height = static_cast<int>(bitmap->GetHeight());
    data.resize(static_cast<size_t>(width) * height);
    Gdiplus::Rect area(0, 0, width, height);
    Gdiplus::BitmapData locked{};
    if (bitmap->LockBits(&area, Gdiplus::ImageLockModeRead, PixelFormat32bppARGB, &locked) != Gdiplus::Ok) return;
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<const uint32_t*>(static_cast<const BYTE*>(locked.Scan0) + y * locked.Stride);
        std::copy(row, row + width, data.begin() + static_cast<ptrdiff_t>(y) * width);
    }
    bitmap->UnlockBits(&locked);
}

Box differences(const Pixels& a, const Pixels& b) {
    Box box{a.width, a.height, -1, -1};
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if (a.at(x, y) != b.at(x, y)) {
                box.left = std::min(box.left, x);
                box.top = std::min(box.top, y);
                box.right = std::max(box.right, x);
                box.bottom = std::max(box.bottom, y);
            }
    return box;
}

bool hasColourIn(const Pixels& p, Box box, uint32_t rgb, int tolerance) {
    for (int y = box.top; y <= box.bottom; ++y)
        for (int x = box.left; x <= box.right; ++x)
            if (testsupport::nearRgb(p.at(x, y), rgb, tolerance)) return true;
    return false;
}

Tiravo::ButtonState noButtons() { return Tiravo::ButtonState{}; }

Tiravo::ButtonState pressed(uint8_t Tiravo::ButtonState::*button) {
    Tiravo::ButtonState state{};
    state.*button = 1;
    return state;
}

std::vector<int32_t> loadRamp(size_t n) {
    std::vector<int32_t> loads(n);
    for (size_t i = 0; i < n; ++i) loads[i] = static_cast<int32_t>(i * 37 % 101);
    return loads;
}

PageFixture::PageFixture() { lcd.remove(); }

PageFixture::~PageFixture() { app.reset(); }

void PageFixture::start() {
    if (withSpeakers && !speakers) speakers = audio.addOutput(L"{0.0.0.00000000}.{speakers}", {0.5f, 0.3f}, 0.4f).volume.get();
    if (!audio.enumerator->outputs.empty() && audio.enumerator->defaultOutput < 0) audio.enumerator->defaultOutput = 0;
    if (!microphone) microphone = audio.addMicrophone(false).volume.get();
    app = std::make_unique<Pendravine>(GetModuleHandleW(nullptr));
    info = app->getSystemInfo();
    // As the frame loop does before its first frame.
    for (const wchar_t* name : {L"main", L"Active Audio Device", L"options", L"More figures"})
        app->findPage(name)->loadResources(app->getCanvas());
}

void PageFixture::blankRecord() {
    SystemStats& s = info->stats;
    s.cpuLoad = 0;
    s.ramUsage = 0;
    s.sensorSourceAnswered = false;
    s.hasGpu = false;
    s.gpu = GpuStats{};
    s.gpuName.clear();
    s.unreadMail = 0;
    s.volumeLeft = 0;
    s.volumeRight = 0;
    s.volumeMaster = 0;
    s.muted = false;
    s.micMuted = false;
    s.controllerBattery = NoController;
    info->updated = false;
}

void PageFixture::drawPage(Tiravo::Page* page, const Tiravo::ButtonState& buttons) {
    page->draw(app->getCanvas(), &buttons);
}

uint32_t PageFixture::over(uint32_t below, uint32_t rgb, int alpha) {
    uint32_t out = 0xFF000000;
    for (int shift : {16, 8, 0}) {
        double d = (below >> shift) & 0xFF, s = (rgb >> shift) & 0xFF;
        out |= static_cast<uint32_t>((s * alpha + d * (255 - alpha)) / 255.0 + 0.5) << shift;
    }
    return out;
}

bool PageFixture::isNear(uint32_t a, uint32_t b, int tolerance) { return testsupport::nearRgb(a, b, tolerance); }
