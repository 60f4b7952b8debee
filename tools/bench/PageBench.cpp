// What a statistics-page frame costs in the real application: the page's
// update (the collector's tick), then draw, compose and export as the frame
// loop runs them. Simulated time moves 66 ms a frame, so a collection cycle
// falls every fifth frame or so. Prints median and p99 in milliseconds.
#include "App.h"
#include "BenchClock.h"
#include "Canvas.h"
#include "Clock.h"
#include "MainPage.h"
#include "Pendravine.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

class FrameClock : public Tiravo::Clock {
public:
    int64_t nowMs() override { return now; }
    void sleepMs(int64_t ms) override { now += ms; }
    int64_t now = 1'000'000;
};

double percentile(std::vector<double> values, double share) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    size_t at = static_cast<size_t>(share * static_cast<double>(values.size() - 1) + 0.5);
    return values[at];
}

void report(const char* what, const std::vector<double>& times) {
    std::printf("%-44s median %7.3f ms   p99 %7.3f ms   (%zu frames)\n", what, percentile(times, 0.5),
                percentile(times, 0.99), times.size());
}

}  // namespace

int main() {
    const int frames = 1000;
    FrameClock clock;
    Tiravo::setClock(&clock);
    {
        Pendravine app(GetModuleHandleW(nullptr));
        Tiravo::Canvas* canvas = app.getCanvas();
        Tiravo::Page* page = app.getMainPage();
        page->loadResources(canvas);
        Tiravo::ButtonState none{}, ok{};
        ok.ok = 1;

        for (bool quiet : {false, true}) {
            if (quiet) page->draw(canvas, &ok);
            std::vector<double> updates, paints;
            for (int i = 0; i < frames; ++i) {
                double start = timing::nowMs();
                page->update(true, &none);
                double drawn = timing::nowMs();
                page->draw(canvas, &none);
                canvas->compose(page->getSurface(), nullptr, 0.0f, 3);
                auto pixels = canvas->toLcdPixels();
                double end = timing::nowMs();
                updates.push_back(drawn - start);
                paints.push_back(end - drawn);
                clock.now += 66;
            }
            std::printf("%s mode, %s:\n", app.isLcdMode() ? "LCD" : "preview", quiet ? "quiet" : "statistics");
            report("  draw + compose + export", paints);
            report("  update (blink, collector tick)", updates);
        }
    }
    Tiravo::setClock(nullptr);
    return 0;
}
