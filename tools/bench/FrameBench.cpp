// Measures what a frame costs: the whole frame loop with an empty page (LCD
// mode through the emulator when it is registered, else preview mode), and
// the canvas operations alone; then the mono LCD's frame beside the colour
// one's: the loop with a mono page redrawn every frame on the mono LCD alone
// and on both, and a mono picture's export. Prints medians in milliseconds.
#include "App.h"
#include "BenchClock.h"
#include "Canvas.h"
#include "Clock.h"
#include "Graph.h"
#include "MonoPage.h"
#include "Page.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using timing::median;
using timing::nowMs;

// Real time, but no sleeping: consecutive frames then show their own cost.
class NoSleepClock : public Tiravo::Clock {
public:
    int64_t nowMs() override { return static_cast<int64_t>(timing::nowMs()); }
    void sleepMs(int64_t) override {}
};

class EmptyPage : public Tiravo::Page {
public:
    EmptyPage(Tiravo::App* app, int frames) : Page(L"main", app), frames(frames) {}
    void loadResources(Tiravo::Canvas*) override {}
    bool update(bool, const Tiravo::ButtonState*) override {
        stamps.push_back(timing::nowMs());
        return static_cast<int>(stamps.size()) < frames;
    }
    void draw(Tiravo::Canvas*, const Tiravo::ButtonState*) override {}

    int frames;
    std::vector<double> stamps;
};

// A line of figures drawn anew every frame, as a page of figures does at
// worst; the frame count in it makes every picture a new one.
class MonoFiguresPage : public Tiravo::MonoPage {
public:
    explicit MonoFiguresPage(Tiravo::App* app) : MonoPage(L"mono", app) { countChanges(); }
    bool update(bool, const Tiravo::MonoButtons&) override {
        stamps.push_back(timing::nowMs());
        return true;
    }
    void draw(const Tiravo::MonoButtons&) override {
        if (still && stamps.size() > 1) return;
        surface.clear();
        wchar_t text[32];
        std::swprintf(text, 32, L"CPU %d%%", static_cast<int>(stamps.size() % 100));
        graphics().DrawString(text, -1, &font, Gdiplus::PointF(0, 0), &lit);
        graphics().FillRectangle(&lit, 100, 0, static_cast<int>(stamps.size() % 60), 43);
        surfaceChanged();
    }
    std::vector<double> stamps;
    bool still = false;  // drawn once: what the framework costs a frame

private:
    Gdiplus::FontFamily arial{L"Arial"};
    Gdiplus::Font font{&arial, 11, Gdiplus::FontStyleRegular, Gdiplus::UnitPixel};
    Gdiplus::SolidBrush lit{Gdiplus::Color(255, 255, 255, 255)};
};

// The same figures on the colour LCD, drawn anew every frame.
class ColourFiguresPage : public EmptyPage {
public:
    using EmptyPage::EmptyPage;
    void draw(Tiravo::Canvas*, const Tiravo::ButtonState*) override {
        graphics->Clear(Gdiplus::Color(255, 0, 0, 0));
        wchar_t text[32];
        std::swprintf(text, 32, L"CPU %d%%", static_cast<int>(stamps.size() % 100));
        graphics->DrawString(text, -1, &font, Gdiplus::PointF(0, 0), &lit);
        graphics->FillRectangle(&lit, 100, 0, static_cast<int>(stamps.size() % 60), 43);
    }

private:
    Gdiplus::FontFamily arial{L"Arial"};
    Gdiplus::Font font{&arial, 11, Gdiplus::FontStyleRegular, Gdiplus::UnitPixel};
    Gdiplus::SolidBrush lit{Gdiplus::Color(255, 255, 255, 255)};
};

class BenchApp : public Tiravo::App {
public:
    BenchApp() : App(GetModuleHandleW(nullptr), L"Bench", MAKEINTRESOURCEW(300), 66) {}
    void onMenuCommand(int32_t) override {}
};

template <typename Work>
double medianOf(int runs, Work work) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        double start = nowMs();
        work();
        times.push_back(nowMs() - start);
    }
    return median(times);
}

}  // namespace

int main() {
    const int frames = 2000;
    NoSleepClock clock;
    Tiravo::setClock(&clock);
    {
        BenchApp app;
        auto* page = new EmptyPage(&app, frames);
        app.setMainPage(page);
        app.run();
        std::vector<double> gaps;
        for (size_t i = 1; i < page->stamps.size(); ++i) gaps.push_back(page->stamps[i] - page->stamps[i - 1]);
        std::printf("frame loop, empty page, %s mode: median %.3f ms per frame over %d frames\n",
                    app.isLcdMode() ? "LCD" : "preview", median(gaps), frames);

        Tiravo::Canvas& canvas = *app.getCanvas();
        std::printf("toLcdPixels: median %.3f ms\n", medianOf(frames, [&] { canvas.toLcdPixels(); }));
        Gdiplus::Bitmap* surface = page->getSurface();
        Gdiplus::Bitmap other(320, 240, PixelFormat32bppPARGB);
        std::printf("compose without transition: median %.3f ms\n",
                    medianOf(frames, [&] { canvas.compose(surface, nullptr, 0.0f, 3); }));
        std::printf("compose with transition: median %.3f ms\n",
                    medianOf(frames, [&] { canvas.compose(surface, &other, 0.4f, 0); }));
        std::printf("blendImages (multiply): median %.3f ms\n",
                    medianOf(frames, [&] { Tiravo::blendImages(surface, &other, Tiravo::Multiply); }));

        Gdiplus::Graphics target(surface);
        Tiravo::applyRenderingSettings(target);
        Gdiplus::SolidBrush level(Gdiplus::Color(255, 0, 160, 0)), bar(Gdiplus::Color(255, 0, 90, 200)),
            caption(Gdiplus::Color(255, 255, 255, 255));
        Gdiplus::Pen pen(Gdiplus::Color(255, 0, 255, 0), 1.0f);
        std::list<int32_t> history;
        for (int i = 0; i < 201; ++i) history.push_back((i * 37) % 101);
        int tick = 0;
        std::printf("drawHistoryGraph, 201 columns: median %.3f ms\n", medianOf(frames, [&] {
                        canvas.drawHistoryGraph(target, L"CPU 37%", caption, 37, history, level, bar, pen, 4, 4, 201,
                                                4, 18, 55, (++tick & 3) == 0);
                    }));
    }
    // A line of figures drawn anew every frame: on the colour LCD alone, on
    // the mono LCD alone (the colour pages run too, with nothing to draw),
    // and on both. The emulator reads its LCDs at init.
    struct Run {
        const wchar_t* lcds;
        bool colourFigures, monoFigures, monoStill;
        const char* what;
    };
    for (const Run& run : {Run{L"colour", true, false, false, "colour LCD alone, a colour page"},
                           Run{L"mono", false, true, false, "mono LCD alone, a mono page"},
                           Run{L"both", true, true, false, "both LCDs, a page on each"},
                           Run{L"both", true, true, true, "both LCDs, the mono page still"}}) {
        SetEnvironmentVariableW(L"LCDEMU_LCDS", run.lcds);
        BenchApp app;
        EmptyPage* page = run.colourFigures ? new ColourFiguresPage(&app, frames) : new EmptyPage(&app, frames);
        app.setMainPage(page);
        MonoFiguresPage* mono = nullptr;
        if (run.monoFigures) {
            mono = new MonoFiguresPage(&app);
            mono->still = run.monoStill;
            app.addMonoPage(mono);
        }
        app.run();
        std::vector<double> gaps;
        for (size_t i = 1; i < page->stamps.size(); ++i) gaps.push_back(page->stamps[i] - page->stamps[i - 1]);
        std::printf("frame loop, figures drawn anew every frame, %s: median %.3f ms per frame over %d frames%s\n",
                    run.what, median(gaps), frames,
                    run.monoFigures && !app.hasMonoLcd() ? " (no mono LCD was there!)" : "");
        if (mono && !run.colourFigures && !run.monoStill) {
            Tiravo::MonoButtons none{};
            std::printf("mono page draw: median %.3f ms\n", medianOf(frames, [&] { mono->draw(none); }));
            std::vector<BYTE> bytes(Tiravo::MonoPixelBytes);
            std::printf("mono export (6,880 bytes): median %.3f ms\n",
                        medianOf(frames, [&] { mono->getSurface().exportTo(bytes.data()); }));
        }
    }
    SetEnvironmentVariableW(L"LCDEMU_LCDS", nullptr);
    Tiravo::setClock(nullptr);
    return 0;
}
