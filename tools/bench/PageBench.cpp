// The statistics page and the menus over one scripted sequence, side by side:
// the straightforward drawing (the reference) and the program's own frame,
// in the same process over the same collector and record states. Then the
// program alone as fast as it runs, for growth of memory and objects.
//
// Simulated time: 15 frames a second (16 ms frames during a slide), a
// collection cycle every 300 ms whose figures the script sets, a menu round
// trip, quiet mode on and off, a screenshot.
#include "App.h"
#include "BenchClock.h"
#include "ProcessResources.h"
#include "Canvas.h"
#include "Clock.h"
#include "MainPage.h"
#include "MonoPage.h"
#include "Pendravine.h"
#include "Reference.h"
#include "SystemInfo.h"

#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <map>
#include <numeric>
#include <string>
#include <vector>

namespace {

class SimulatedClock : public Tiravo::Clock {
public:
    int64_t nowMs() override { return now; }
    void sleepMs(int64_t ms) override { now += ms; }
    int64_t wallSeconds() override { return 1'710'688'029 + now / 1000; }
    int64_t now = 1'000'000;
};

double percentile(std::vector<double> values, double share) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    size_t at = static_cast<size_t>(share * static_cast<double>(values.size() - 1) + 0.5);
    return values[at];
}

double mean(const std::vector<double>& values) {
    return values.empty() ? 0.0 : std::accumulate(values.begin(), values.end(), 0.0) / values.size();
}

void row(const char* what, const std::vector<double>& reference, const std::vector<double>& program) {
    std::printf("%-28s %5zu  %8.3f %8.3f %8.3f   %8.3f %8.3f %8.3f   %7.3f\n", what, program.size(), mean(reference),
                percentile(reference, 0.5), percentile(reference, 0.99), mean(program), percentile(program, 0.5),
                percentile(program, 0.99), mean(reference) > 0 ? mean(program) / mean(reference) : 0.0);
}

// The scripted figures of collection cycle n.
void setRecord(SystemStats& s, int n) {
    s.cpuLoad = static_cast<int32_t>(50 + 45 * std::sin(n * 0.21));
    s.ramUsage = 40 + (n / 20) % 30;
    s.sensorSourceAnswered = true;
    s.cpuName = L"Intel(R) Core(TM) i7-9700K CPU @ 3.60GHz";
    s.cpuSpeed = (n / 10) % 2 ? L"3600.00MHz (100.00 x 36.00)" : L"4700.00MHz (100.00 x 47.00)";
    s.cpuVid = 1.2f + 0.01f * static_cast<float>((n / 7) % 5);
    s.cpuTemp = 45 + (n / 5) % 20;
    s.isFahrenheit = false;
    s.hasGpu = true;
    s.gpuName = L"NVIDIA GeForce RTX 2070";
    s.gpu = GpuStats{static_cast<uint32_t>(30 + 30 * std::cos(n * 0.13)), static_cast<uint32_t>(55 + (n / 8) % 10),
                     static_cast<uint32_t>(35 + (n / 15) % 20), static_cast<uint32_t>(1'500'000 + ((n / 4) % 3) * 15'000),
                     true, true, true, true};
    s.unreadMail = (n / 100) % 3;
    s.controllerBattery = BatteryEmpty;  // the blinking icon
}

Tiravo::ButtonState scriptButtons(int frame) {
    Tiravo::ButtonState b{};
    switch (frame) {
    case 150: b.menu = 1; break;     // to the device list
    case 180: b.right = 1; break;    // to the options
    case 200: b.down = 1; break;
    case 220: b.left = 1; break;     // back to the device list
    case 250: b.menu = 1; break;     // home
    case 400: b.ok = 1; break;       // quiet
    case 500: b.ok = 1; break;       // statistics again
    case 600: b.down = 1; break;     // screenshot
    default: break;
    }
    return b;
}

struct Usage {
    SIZE_T privateBytes;
    DWORD gdi, user, handles;
    long long linuxAnonKb;  // under Wine: the process's anonymous memory, -1 elsewhere
};

// Under Wine the Linux side of the process shows through drive Z:.
long long linuxAnonKb() {
    FILE* status = _wfopen(L"Z:\\proc\\self\\status", L"r");
    if (!status) return -1;
    char line[256];
    long long kb = -1;
    while (std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "RssAnon: %lld", &kb) == 1) break;
    std::fclose(status);
    return kb;
}

Usage usage() {
    ProcessResources r = ProcessResources::now();
    return {static_cast<SIZE_T>(r.privateBytes), r.gdiObjects, r.userObjects, r.handles, linuxAnonKb()};
}

void sideBySide(SimulatedClock& clock) {
    const int frameCount = 900;  // about a minute
    Pendravine app(GetModuleHandleW(nullptr));
    for (const wchar_t* name : {L"main", L"Active Audio Device", L"options", L"More figures"})
        app.findPage(name)->loadResources(app.getCanvas());
    reference::Applet reference(&app);
    SystemInfo* info = app.getSystemInfo();

    std::vector<double> refAll, progAll, refSlide, progSlide, refStill, progStill, cycles;
    int64_t nextCycle = clock.now;
    int cycle = 0;
    bool sawChange = false;
    for (int frame = 0; frame < frameCount; ++frame) {
        if (clock.now >= nextCycle) {
            double start = timing::nowMs();
            info->tick();
            cycles.push_back(timing::nowMs() - start);
            setRecord(info->stats, cycle++);
            info->updated = true;
            nextCycle += 300;
            sawChange = true;
        }
        Tiravo::ButtonState buttons = scriptButtons(frame);
        bool slide = app.isTransitioning() || buttons.menu || buttons.left || buttons.right;
        bool updated = info->updated;

        double start = timing::nowMs();
        app.runFrame(&buttons);
        double between = timing::nowMs();
        info->updated = updated;
        reference.frame(buttons, false);
        double end = timing::nowMs();

        double program = between - start, straight = end - between;
        progAll.push_back(program);
        refAll.push_back(straight);
        (slide ? progSlide : progStill).push_back(program);
        (slide ? refSlide : refStill).push_back(straight);
        (void)sawChange;
        clock.now += app.isTransitioning() ? 16 : 66;
    }
    std::printf("scripted sequence: %d frames, %d collection cycles (their cost, the same for both, not counted: "
                "median %.3f ms)\n", frameCount, cycle, percentile(cycles, 0.5));
    std::printf("%-28s %5s  %8s %8s %8s   %8s %8s %8s   %7s\n", "ms per frame", "n", "ref mean", "median", "p99",
                "prog mean", "median", "p99", "ratio");
    row("every frame", refAll, progAll);
    row("slide frames", refSlide, progSlide);
    row("other frames", refStill, progStill);
}

// The More figures page for a minute: Cancel to it, a reading of its
// figures every second (made up here), frames at the frame loop's pace; the
// same rows as above, to set beside the statistics page's.
void secondPage(SimulatedClock& clock) {
    Pendravine app(GetModuleHandleW(nullptr));
    for (const wchar_t* name : {L"main", L"Active Audio Device", L"options", L"More figures"})
        app.findPage(name)->loadResources(app.getCanvas());
    reference::Applet reference(&app);
    SystemInfo* info = app.getSystemInfo();
    std::vector<double> refAll, progAll, refStill, progStill;
    int64_t nextSecond = clock.now;
    int second = 0;
    for (int frame = 0; frame < 900; ++frame) {
        MoreFigures& f = info->stats.more;
        if (clock.now >= nextSecond) {
            f.processorLoads.resize(16);
            for (size_t i = 0; i < 16; ++i) f.processorLoads[i] = static_cast<int32_t>(50 + 45 * std::sin(second * 0.3 + i));
            f.hasNetwork = f.hasDisks = true;
            f.receiveRate = static_cast<uint64_t>(2e6 + 1.9e6 * std::sin(second * 0.1));
            f.sendRate = f.receiveRate / 20;
            std::memmove(f.receiveHistory.data() + 1, f.receiveHistory.data(), (rateHistoryLength - 1) * 8);
            std::memmove(f.sendHistory.data() + 1, f.sendHistory.data(), (rateHistoryLength - 1) * 8);
            f.receiveHistory[0] = f.receiveRate;
            f.sendHistory[0] = f.sendRate;
            f.historyCount = std::min<size_t>(f.historyCount + 1, rateHistoryLength);
            f.readRate = 1'000'000u * (second % 7);
            f.writeRate = 300'000u * (second % 5);
            f.programs = MoreFigures::Programs::Shown;
            f.programCount = 3;
            f.busiest = {BusyProgram{L"game.exe", 250 + second % 9}, BusyProgram{L"Pendravine.exe", 4},
                         BusyProgram{L"svchost.exe", second % 3}};
            f.uptimeMs = 3'600'000 + static_cast<uint64_t>(second) * 1000;
            ++second;
            nextSecond += 1000;
        }
        Tiravo::ButtonState buttons{};
        if (frame == 10) buttons.cancel = 1;
        const bool slide = app.isTransitioning() || buttons.cancel;
        const MoreFigures before = f;
        double start = timing::nowMs();
        app.runFrame(&buttons);
        double between = timing::nowMs();
        f = before;  // the program's page asked for its process list; the script's figures stand
        reference.frame(buttons, false);
        double end = timing::nowMs();
        if (frame > 10) {
            progAll.push_back(between - start);
            refAll.push_back(end - between);
            if (!slide) {
                progStill.push_back(between - start);
                refStill.push_back(end - between);
            }
        }
        clock.now += app.isTransitioning() ? 16 : 66;
    }
    std::printf("More figures page: %d readings\n", second);
    row("More figures page, every frame", refAll, progAll);
    row("More figures page, other frames", refStill, progStill);
}

// The mono LCD's pages over the same scripted minute: every page's update,
// the shown one's draw and, when its picture changed, the export of its
// 6,880 bytes, as the frame loop does; the shown page moves on every 150
// frames (statistics, More figures, the rest, the options menu).
void monoPages(SimulatedClock& clock) {
    Pendravine app(GetModuleHandleW(nullptr));
    SystemInfo* info = app.getSystemInfo();
    const wchar_t* names[] = {L"mono statistics", L"mono more figures", L"mono sound, mail and date", L"mono options"};
    std::vector<Tiravo::MonoPage*> pages;
    for (const wchar_t* name : names) pages.push_back(app.findMonoPage(name));
    std::vector<BYTE> picture(Tiravo::MonoPixelBytes);
    std::vector<double> all, drew;
    std::vector<std::vector<double>> byPage(std::size(names));
    int64_t nextCycle = clock.now;
    int cycle = 0;
    uint64_t shownChanges = ~0ull;
    size_t shown = 0;
    for (int frame = 0; frame < 900; ++frame) {
        if (clock.now >= nextCycle) {
            info->tick();
            setRecord(info->stats, cycle++);
            info->stats.more.uptimeMs = static_cast<uint64_t>(cycle) * 300;
            nextCycle += 300;
        }
        if (frame % 150 == 0 && frame > 0) {
            pages[shown]->onDeactivate();
            shown = (shown + 1) % pages.size();
            pages[shown]->onActivate();
            shownChanges = ~0ull;
        }
        const Tiravo::MonoButtons none;
        double start = timing::nowMs();
        for (Tiravo::MonoPage* page : pages) page->update(page == pages[shown], none);
        pages[shown]->draw(none);
        const bool changed = pages[shown]->surfaceChanges() != shownChanges;
        if (changed) {
            pages[shown]->getSurface().exportTo(picture.data());
            shownChanges = pages[shown]->surfaceChanges();
        }
        const double took = timing::nowMs() - start;
        all.push_back(took);
        byPage[shown].push_back(took);
        if (changed) drew.push_back(took);
        clock.now += 66;
    }
    auto line = [](const char* what, const std::vector<double>& v) {
        std::printf("%-34s %5zu  %8.3f %8.3f %8.3f\n", what, v.size(), mean(v), percentile(v, 0.5),
                    percentile(v, 0.99));
    };
    std::printf("mono pages, ms per frame (update, draw, export)  n      mean   median      p99\n");
    line("every frame", all);
    line("frames with a new picture", drew);
    for (size_t i = 0; i < std::size(names); ++i) {
        char what[64];
        std::snprintf(what, sizeof what, "%ls", names[i]);
        line(what, byPage[i]);
    }

    // 100,000 more frames through the frame loop with the four buttons, the
    // next page every 500 frames and the menu and back every 5,000: what
    // the mono pages hold must not grow.
    std::map<int, Usage> seen;
    for (int frame = 1; frame <= 100'000; ++frame) {
        Tiravo::MonoButtons buttons;
        const int phase = frame % 5000;
        if (frame % 500 == 0) buttons.set(Tiravo::MonoNext, true, true);
        if (phase == 100 || phase == 140) buttons.set(Tiravo::MonoMenu, true, true);
        const Tiravo::ButtonState colour{};
        app.runFrame(&colour, &buttons);
        clock.now += 66;
        if (frame == 1000 || frame == 100'000) seen[frame] = usage();
    }
    const Usage& a = seen[1000];
    const Usage& b = seen[100'000];
    std::printf("mono pages through the frame loop, frames 1,000 to 100,000: %+lld bytes (RssAnon %+lld kB), "
                "%+ld GDI objects\n",
                static_cast<long long>(b.privateBytes) - static_cast<long long>(a.privateBytes),
                b.linuxAnonKb - a.linuxAnonKb, static_cast<long>(b.gdi) - static_cast<long>(a.gdi));
}

void growth(SimulatedClock& clock) {
    Pendravine app(GetModuleHandleW(nullptr));
    for (const wchar_t* name : {L"main", L"Active Audio Device", L"options", L"More figures"})
        app.findPage(name)->loadResources(app.getCanvas());
    std::map<int, Usage> seen;
    double start = timing::nowMs();
    for (int frame = 1; frame <= 100'000; ++frame) {
        // A menu round trip every 5,000 frames; the collector runs as it does.
        Tiravo::ButtonState b{};
        int phase = frame % 5000;
        if (phase == 100 || phase == 140) b.menu = 1;
        app.runFrame(&b);
        clock.now += app.isTransitioning() ? 16 : 66;
        if (frame == 1000 || frame == 100'000) seen[frame] = usage();
    }
    double took = timing::nowMs() - start;
    for (auto& [frame, u] : seen)
        std::printf("after %6d frames: private bytes %zu, GDI objects %lu, USER objects (windows under Wine) %lu, "
                    "handles %lu, Linux RssAnon %lld kB\n",
                    frame, static_cast<size_t>(u.privateBytes), u.gdi, u.user, u.handles, u.linuxAnonKb);
    const Usage& a = seen[1000];
    const Usage& b = seen[100'000];
    std::printf("growth: %+lld bytes (RssAnon %+lld kB), %+ld GDI, %+ld USER objects (%.1f s for 100,000 frames, "
                "%.3f ms a frame)\n",
                static_cast<long long>(b.privateBytes) - static_cast<long long>(a.privateBytes),
                b.linuxAnonKb - a.linuxAnonKb,
                static_cast<long>(b.gdi) - static_cast<long>(a.gdi), static_cast<long>(b.user) - static_cast<long>(a.user),
                took / 1000.0, took / 100'000);
}

}  // namespace

int main(int argc, char** argv) {
    SimulatedClock clock;
    Tiravo::setClock(&clock);
    bool growthToo = !(argc > 1 && std::string(argv[1]) == "--no-growth");
    sideBySide(clock);
    secondPage(clock);
    monoPages(clock);
    if (growthToo) growth(clock);
    Tiravo::setClock(nullptr);
    return 0;
}
