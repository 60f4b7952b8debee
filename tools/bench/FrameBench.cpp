// Measures what a frame costs: the whole frame loop with an empty page (LCD
// mode through the emulator when it is registered, else preview mode), and
// the canvas operations alone. Prints medians in milliseconds.
#include "App.h"
#include "BenchClock.h"
#include "Canvas.h"
#include "Clock.h"
#include "Graph.h"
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
    Tiravo::setClock(nullptr);
    return 0;
}
