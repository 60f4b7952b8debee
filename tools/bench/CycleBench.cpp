// What losing the LCD and taking it again leaves behind: the application
// object over LcdControlled.dll (the test's steerable SDK stand-in), the
// connection lost and taken again many times, the process's private memory,
// handles, GDI objects and windows before and after; beside it, the same for
// preview windows alone and for LCD connections alone.
//   cycle_bench.exe [cycles]   (the LCD registration must name LcdControlled.dll)
#include "App.h"
#include "Clock.h"
#include "Connection.h"
#include "Page.h"
#include "PreviewWindow.h"
#include "ProcessResources.h"
#include "ScopedWin.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// Time moves by a frame at each frame and never sleeps.
class StepClock : public Tiravo::Clock {
public:
    int64_t nowMs() override { return now; }
    void sleepMs(int64_t ms) override { now += ms; }
    int64_t now = 1'000'000;
};

// The shell is the other process's business: every icon is taken at once.
BOOL WINAPI acceptingShell(DWORD, NOTIFYICONDATAW*) { return TRUE; }

class CycleApp : public Tiravo::App {
public:
    CycleApp() : App(GetModuleHandleW(nullptr), L"Cycles", MAKEINTRESOURCEW(300), 66) {}
    void onMenuCommand(int32_t) override {}
};

class WhitePage : public Tiravo::Page {
public:
    explicit WhitePage(Tiravo::App* app) : Page(L"main", app) { countChanges(); }
    void loadResources(Tiravo::Canvas*) override {}
    bool update(bool, const Tiravo::ButtonState*) override { return true; }
    void draw(Tiravo::Canvas*, const Tiravo::ButtonState*) override {
        if (painted) return;
        graphics->Clear(Gdiplus::Color(255, 255, 255, 255));
        surfaceChanged();
        painted = true;
    }

private:
    bool painted = false;
};

// What the frame loop does every frame: the thread's messages taken.
void pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

using SetFn = void(__cdecl*)(bool accepts, bool connected, int refuseNext, int held);

void report(const char* what, int cycles, const ProcessResources& before, const ProcessResources& after) {
    double bytes = static_cast<double>(after.privateBytes) - static_cast<double>(before.privateBytes);
    std::printf("%-44s %5d cycles: private %+9.0f bytes (%+7.1f a cycle), handles %+d, GDI %+d, windows %+d"
                " (at the end: %u handles, %u GDI, %u windows)\n",
                what, cycles, bytes, bytes / cycles, static_cast<int>(after.handles - before.handles),
                static_cast<int>(after.gdiObjects - before.gdiObjects),
                static_cast<int>(after.userObjects - before.userObjects), after.handles, after.gdiObjects,
                after.userObjects);
}

// Frames until the mode is as asked; false after a simulated minute.
bool framesUntil(CycleApp& app, StepClock& clock, bool lcd) {
    for (int i = 0; i < 1000 && app.isLcdMode() != lcd; ++i) {
        if (!app.runFrame()) return false;
        clock.now += 66;
    }
    return app.isLcdMode() == lcd;
}

}  // namespace

int main(int argc, char** argv) {
    const int cycles = argc > 1 ? std::atoi(argv[1]) : 900;
    const int warmUp = 30;
    StepClock clock;
    Tiravo::setClock(&clock);
    Tiravo::setTrayNotify(acceptingShell);
    Tiravo::UniqueModule sdk(LoadLibraryW(L"LcdControlled.dll"));
    auto set = Tiravo::procAddress<SetFn>(sdk.get(), "StandinSet");
    if (!set) {
        std::printf("LcdControlled.dll not found\n");
        return 1;
    }

    {
        set(true, true, 0, 0);
        CycleApp app;
        if (!app.isLcdMode()) {
            std::printf("the LCD registration does not name LcdControlled.dll\n");
            return 1;
        }
        app.setMainPage(new WhitePage(&app));
        // One cycle: the software goes (noticed by the connection check),
        // comes back, and is taken at the next try.
        auto cycle = [&] {
            set(false, false, 0, 0);
            if (!framesUntil(app, clock, false)) return false;
            set(true, true, 0, 0);
            return framesUntil(app, clock, true);
        };
        for (int i = 0; i < warmUp; ++i)
            if (!cycle()) return 1;
        ProcessResources before = ProcessResources::now();
        for (int i = 0; i < cycles; ++i)
            if (!cycle()) return 1;
        report("loss and re-take, application object", cycles, before, ProcessResources::now());
    }

    // The parts alone.
    HINSTANCE instance = GetModuleHandleW(nullptr);
    auto preview = [&](bool pumped) {
        Tiravo::PreviewWindow(instance, L"Cycles", MAKEINTRESOURCEW(300));
        if (pumped) pump();
    };
    for (bool pumped : {false, true}) {
        for (int i = 0; i < warmUp; ++i) preview(pumped);
        ProcessResources before = ProcessResources::now();
        for (int i = 0; i < cycles; ++i) preview(pumped);
        report(pumped ? "preview window made and gone, messages taken" : "preview window made and gone, no messages",
               cycles, before, ProcessResources::now());
    }
    ProcessResources before;
    Tiravo::ButtonState none{};
    for (int i = 0; i < warmUp; ++i) Tiravo::LcdOutput::open(none, {}, clock.now);
    before = ProcessResources::now();
    for (int i = 0; i < cycles; ++i) Tiravo::LcdOutput::open(none, {}, clock.now);
    report("LCD connection opened and closed", cycles, before, ProcessResources::now());

    // A window class and a window of the system's, as the floor of the preview's cost.
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = instance;
    wc.lpszClassName = L"CycleBenchPlain";
    auto plain = [&] {
        Tiravo::WindowClass windowClass(wc);
        Tiravo::UniqueWindow window(CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, wc.lpszClassName, L"Cycles",
                                                    WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 336, 270, nullptr,
                                                    nullptr, instance, nullptr));
    };
    for (bool pumped : {false, true}) {
        for (int i = 0; i < warmUp; ++i) {
            plain();
            if (pumped) pump();
        }
        before = ProcessResources::now();
        for (int i = 0; i < cycles; ++i) {
            plain();
            if (pumped) pump();
        }
        report(pumped ? "plain window made and gone, messages taken" : "plain window made and gone, no messages",
               cycles, before, ProcessResources::now());
    }

    Tiravo::setTrayNotify(Shell_NotifyIconW);
    Tiravo::setClock(nullptr);
    return 0;
}
