#include "App.h"
#include "Canvas.h"
#include "Connection.h"
#include "FakeClock.h"
#include "FakeShell.h"
#include "Page.h"
#include "PreviewWindow.h"
#include "ProcessResources.h"
#include "SysException.h"
#include "TestSupport.h"
#include "Transition.h"

#include <gtest/gtest.h>

#include <winternl.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using testsupport::EnvVar;
using testsupport::LcdRegistration;

namespace {

class TestApp : public Tiravo::App {
public:
    TestApp() : App(GetModuleHandleW(nullptr), L"Test", MAKEINTRESOURCEW(300), 66) {}
    void onMenuCommand(int32_t) override {}
};

// A page that writes what happens to it into a shared journal and lets each
// test decide what its update and draw do.
class ProbePage : public Tiravo::Page {
public:
    ProbePage(std::wstring name, Tiravo::App* app, std::vector<std::string>& journal)
        : Page(name, app), journal(journal), tag(name.begin(), name.end()) {}

    void loadResources(Tiravo::Canvas*) override { journal.push_back(tag + ".load"); }
    void onActivate() override { journal.push_back(tag + ".activate"); }
    void onDeactivate() override { journal.push_back(tag + ".deactivate"); }
    bool update(bool isActive, const Tiravo::ButtonState* buttons) override {
        ++updates;
        journal.push_back(tag + (isActive ? ".update+" : ".update"));
        lastUpdateButtons = buttons;
        seenButtons.push_back(*buttons);
        return onUpdate ? onUpdate(updates) : true;
    }
    void draw(Tiravo::Canvas*, const Tiravo::ButtonState* buttons) override {
        journal.push_back(tag + ".draw");
        EXPECT_EQ(buttons, lastUpdateButtons) << "update and draw of one frame get the same block";
        if (onDraw) onDraw(updates);
    }

    std::vector<std::string>& journal;
    std::string tag;
    int updates = 0;
    const Tiravo::ButtonState* lastUpdateButtons = nullptr;
    std::vector<Tiravo::ButtonState> seenButtons;
    std::function<bool(int)> onUpdate;
    std::function<void(int)> onDraw;
    Gdiplus::Graphics& drawing() { return *graphics; }
};

// Preview mode: no LCD registered.
class PreviewApp : public testing::Test {
protected:
    PreviewApp() { lcd.remove(); }

    ProbePage* addPages() {
        a = new ProbePage(L"a", &app, journal);
        b = new ProbePage(L"b", &app, journal);
        c = new ProbePage(L"c", &app, journal);
        app.setMainPage(a);
        app.addPage(b, false);
        app.addPage(c, false);
        return a;
    }
    // Ends the loop through the last page after the given number of frames.
    void stopAfter(int frames) {
        c->onUpdate = [frames](int n) { return n < frames; };
    }
    std::vector<std::string> frameJournal() {
        std::vector<std::string> frames;
        for (auto& entry : journal)
            if (entry.find(".load") == std::string::npos) frames.push_back(entry);
        return frames;
    }

    LcdRegistration lcd;
    FakeClock clock;
    TestApp app;
    std::vector<std::string> journal;
    ProbePage *a = nullptr, *b = nullptr, *c = nullptr;
};

using Journal = std::vector<std::string>;

}  // namespace

TEST_F(PreviewApp, RunsPagesInListOrderAndDrawsOnlyTheActiveOne) {
    EXPECT_FALSE(app.isLcdMode());
    addPages();
    app.addPage(new ProbePage(L"front", &app, journal), true);
    stopAfter(2);
    app.run();
    // The main page loads its resources twice: when set and when run starts.
    EXPECT_EQ(journal, (Journal{"a.load", "a.activate", "front.load", "a.load", "b.load", "c.load",
                                "front.update", "a.update+", "a.draw", "b.update", "c.update",
                                "front.update", "a.update+", "a.draw", "b.update", "c.update"}));
}

TEST_F(PreviewApp, APageActivatedEarlierInTheFrameDrawsInThatFrame) {
    addPages();
    // a switches to c (later in the list): c draws in the same frame.
    a->onDraw = [&](int n) {
        if (n == 1) app.switchPage(c, Tiravo::SlideFromRight);
    };
    // c switches back to a (earlier in the list): a draws from the next frame.
    c->onDraw = [&](int n) {
        if (n == 2) app.switchPage(a, Tiravo::SlideFromLeft);
    };
    stopAfter(3);
    app.run();
    EXPECT_EQ(frameJournal(), (Journal{"a.activate", "a.update+", "a.draw", "a.deactivate", "c.activate",
                                       "b.update", "c.update+", "c.draw",                          // frame 1
                                       "a.update", "b.update", "c.update+", "c.draw", "c.deactivate",
                                       "a.activate",                                              // frame 2
                                       "a.update+", "a.draw", "b.update", "c.update"}));          // frame 3
}

TEST_F(PreviewApp, PacesFramesFromTheirStart) {
    addPages();
    // Frame work: 20 ms, then 66 ms (exactly one interval), then 100 ms (overrun).
    const int64_t work[] = {20, 66, 100, 0};
    a->onUpdate = [&](int n) {
        clock.advance(work[n - 1]);
        return true;
    };
    stopAfter(4);
    app.run();
    // An overrun frame is followed by no sleep and nothing is made up.
    EXPECT_EQ(clock.sleeps, (std::vector<int64_t>{46, 66}));
}

TEST_F(PreviewApp, AfterAMenuCommandTheSleepCountsFromTheFrameEnd) {
    addPages();
    a->onUpdate = [&](int n) {
        if (n == 1) {
            clock.advance(500);  // a modal dialog ran inside the frame
            app.markFrameTimeStale();
        }
        if (n == 2) clock.advance(500);  // the flag lasts one frame only
        return true;
    };
    stopAfter(3);
    app.run();
    EXPECT_EQ(clock.sleeps, (std::vector<int64_t>{66, 66}));
}

TEST_F(PreviewApp, AClockSetBackInsideAFrameDelaysTheNextByOneIntervalAtMost) {
    addPages();
    // Frames 2 and 4 see the clock go back an hour; frame 3 starts a transition.
    a->onUpdate = [&](int n) {
        if (n == 2 || n == 4) clock.advance(-3'600'000);
        return true;
    };
    a->onDraw = [&](int n) {
        if (n == 3) app.switchPage(b, Tiravo::SlideFromRight);
    };
    stopAfter(5);
    app.run();
    EXPECT_EQ(clock.sleeps, (std::vector<int64_t>{66, 66, 16, 16, 16}));
}

TEST_F(PreviewApp, TransitionRunsTenFramesAtSixteenMilliseconds) {
    addPages();
    std::vector<float> progress;
    a->onDraw = [&](int n) {
        if (n == 2) app.switchPage(b, Tiravo::SlideFromBottom);
    };
    c->onUpdate = [&](int n) {
        // Read after the pages ran, before the frame advances the transition.
        progress.push_back(app.getTransitionProgress());
        return n < 14;
    };
    app.run();
    ASSERT_EQ(progress.size(), 14u);
    EXPECT_FLOAT_EQ(progress[0], 1.0f);  // no transition yet
    EXPECT_FLOAT_EQ(progress[1], 0.0f);  // switched in frame 2
    for (int i = 2; i <= 10; ++i) EXPECT_NEAR(progress[i], (i - 1) * 0.1f, 1e-5f) << i;
    EXPECT_FLOAT_EQ(progress[11], 1.0f);
    EXPECT_FALSE(app.isTransitioning());
    // Frames 2..10 of the transition's ten are paced at 16 ms; the last, which
    // ends it, by the frame interval.
    EXPECT_EQ(clock.sleeps, (std::vector<int64_t>{66, 16, 16, 16, 16, 16, 16, 16, 16, 16, 66, 66, 66, 66}));
}

TEST_F(PreviewApp, SwitchingDuringATransitionRestartsAtOneMinusProgress) {
    addPages();
    std::vector<float> progress;
    a->onDraw = [&](int n) {
        if (n == 1) app.switchPage(b, Tiravo::SlideFromRight);
    };
    b->onUpdate = [&](int n) {
        // Three frames into the transition (progress 0.3), go back.
        if (n == 4) app.switchPage(a, Tiravo::SlideFromLeft);
        return true;
    };
    c->onUpdate = [&](int n) {
        progress.push_back(app.getTransitionProgress());
        return n < 8;
    };
    app.run();
    ASSERT_EQ(progress.size(), 8u);
    EXPECT_NEAR(progress[3], 0.7f, 1e-5f);
    EXPECT_NEAR(progress[4], 0.8f, 1e-5f);
    EXPECT_NEAR(progress[5], 0.9f, 1e-5f);
    EXPECT_NEAR(progress[6], 1.0f, 1e-5f);
    EXPECT_FLOAT_EQ(progress[7], 1.0f);
    EXPECT_FALSE(app.isTransitioning());
}

TEST_F(PreviewApp, AFalseUpdateEndsTheLoopAfterFinishingTheFrame) {
    addPages();
    b->onUpdate = [](int n) { return n < 2; };
    app.run();
    EXPECT_EQ(a->updates, 2);
    EXPECT_EQ(b->updates, 2);
    EXPECT_EQ(c->updates, 1);  // skipped in the last frame
    EXPECT_EQ(clock.sleeps.size(), 2u);  // the last frame is still paced
}

TEST_F(PreviewApp, QuitMessageEndsTheLoopAfterTheNextFrame) {
    addPages();
    a->onUpdate = [](int n) {
        if (n == 2) PostQuitMessage(0);
        return true;
    };
    c->onUpdate = [](int n) { return n < 10; };
    app.run();
    // Seen by the pump of frame 3, which still runs every page.
    EXPECT_EQ(a->updates, 3);
    EXPECT_EQ(c->updates, 3);
    EXPECT_EQ(clock.sleeps.size(), 3u);
}

TEST_F(PreviewApp, PagesSeeOnlyZeroButtons) {
    addPages();
    stopAfter(3);
    app.run();
    for (ProbePage* page : {a, b, c}) {
        ASSERT_EQ(page->seenButtons.size(), 3u);
        for (const auto& buttons : page->seenButtons) {
            Tiravo::ButtonState zero{};
            EXPECT_EQ(std::memcmp(&buttons, &zero, sizeof zero), 0);
        }
    }
}

TEST_F(PreviewApp, FindPageAndAccessors) {
    addPages();
    auto* twin = new ProbePage(L"b", &app, journal);
    app.addPage(twin, false);
    EXPECT_EQ(app.findPage(L"b"), b);  // the earlier of two namesakes
    EXPECT_EQ(app.findPage(L"c"), c);
    EXPECT_EQ(app.findPage(L"B"), nullptr);
    EXPECT_EQ(app.findPage(L"b "), nullptr);
    EXPECT_EQ(app.findPage(L""), nullptr);
    EXPECT_EQ(app.getMainPage(), a);
    EXPECT_EQ(app.getName(), L"Test");
    EXPECT_EQ(app.getInstance(), GetModuleHandleW(nullptr));
    EXPECT_EQ(Tiravo::App::current(), &app);
}

TEST_F(PreviewApp, APageDrawsTextGreyscaleAntiAliased) {
    addPages();
    EXPECT_EQ(a->drawing().GetTextRenderingHint(), Gdiplus::TextRenderingHintAntiAliasGridFit);
}

TEST_F(PreviewApp, PageAddedWhileRunningGetsNoLoadResources) {
    addPages();
    ProbePage* late = nullptr;
    a->onUpdate = [&](int n) {
        if (n == 1) {
            late = new ProbePage(L"late", &app, journal);
            app.addPage(late, false);
        }
        return true;
    };
    c->onUpdate = [](int n) { return n < 3; };
    app.run();
    ASSERT_NE(late, nullptr);
    EXPECT_GT(late->updates, 0);
    for (auto& entry : journal) EXPECT_NE(entry, "late.load");
}

TEST_F(PreviewApp, SwitchToNoPageKeepsTheCurrentOne) {
    addPages();
    a->onDraw = [&](int) { app.switchPage(nullptr, 0); };
    stopAfter(2);
    app.run();
    EXPECT_EQ(a->updates, 2);
    EXPECT_FALSE(app.isTransitioning());
}

TEST(AppInitErrors, ThrowTiravoInitError) {
    LcdRegistration lcd;
    lcd.remove();
    {
        TestApp app;
        try {
            app.run();
            ADD_FAILURE() << "run without a main page";
        } catch (const Tiravo::SysException& e) {
            EXPECT_EQ(e.message, L"Main page not created or activated");
            EXPECT_EQ(e.title, L"Tiravo Init Error");
        }
        try {
            app.setMainPage(nullptr);
            ADD_FAILURE() << "null main page";
        } catch (const Tiravo::SysException& e) {
            EXPECT_EQ(e.message, L"Main page empty");
            EXPECT_EQ(e.title, L"Tiravo Init Error");
        }
    }
    // COM refuses a single-threaded apartment on a thread that is already in
    // the multithreaded one.
    std::thread([] {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        try {
            TestApp app;
            ADD_FAILURE() << "COM initialisation did not fail";
        } catch (const Tiravo::SysException& e) {
            EXPECT_EQ(e.message, L"Cannot initialise COM library");
            EXPECT_EQ(e.title, L"Tiravo Init Error");
        }
        CoUninitialize();
    }).join();
}

namespace {

// A main page whose images cannot be loaded.
class FailingPage : public Tiravo::Page {
public:
    FailingPage(Tiravo::App* app, bool& deleted) : Page(L"failing", app), deleted(deleted) {}
    ~FailingPage() override { deleted = true; }
    void loadResources(Tiravo::Canvas*) override { throw Tiravo::SysException(L"no images", L"Drawing Error"); }
    bool update(bool, const Tiravo::ButtonState*) override { return false; }
    void draw(Tiravo::Canvas*, const Tiravo::ButtonState*) override {}
    bool& deleted;
};

}  // namespace

TEST(AppInitErrors, AMainPageThatFailsToLoadIsDeletedAndNotKept) {
    LcdRegistration lcd;
    lcd.remove();
    TestApp app;
    bool deleted = false;
    try {
        app.setMainPage(new FailingPage(&app, deleted));
        ADD_FAILURE() << "no exception";
    } catch (const Tiravo::SysException& e) {
        EXPECT_EQ(e.message, L"no images");
    }
    EXPECT_TRUE(deleted);
    EXPECT_EQ(app.getMainPage(), nullptr) << "the deleted page is still the main page";
    EXPECT_EQ(app.findPage(L"failing"), nullptr);
    EXPECT_THROW(app.run(), Tiravo::SysException);

    // A page that loads can still become the main page.
    std::vector<std::string> journal;
    auto* good = new ProbePage(L"good", &app, journal);
    app.setMainPage(good);
    EXPECT_EQ(app.getMainPage(), good);
}

namespace {

// LCD mode through the emulator in script mode.
class LcdApp : public testing::Test {
protected:
    testsupport::ScriptedLcd lcd{L"lcdapp"};
};

}  // namespace

TEST_F(LcdApp, ButtonsReachPagesAndTheSwitchPollHidesThePress) {
    EnvVar buttons(L"LCDEMU_BUTTONS", L"menu@2-4,ok@6");
    FakeClock clock;
    std::vector<std::string> journal;
    {
        TestApp app;
        ASSERT_TRUE(app.isLcdMode());
        EXPECT_EQ(app.getWindow(), nullptr);
        auto* a = new ProbePage(L"a", &app, journal);
        auto* b = new ProbePage(L"b", &app, journal);
        app.setMainPage(a);
        app.addPage(b, false);
        a->onDraw = [&](int n) {
            if (a->seenButtons[n - 1].menu) app.switchPage(b, Tiravo::SlideFromBottom);
        };
        b->onUpdate = [](int n) { return n < 7; };
        app.run();

        ASSERT_EQ(a->seenButtons.size(), 7u);
        EXPECT_EQ(a->seenButtons[0].menu, 0);
        EXPECT_EQ(a->seenButtons[1].menu, 1);
        EXPECT_EQ(a->seenButtons[1].menuHeld, 1);
        // b took over within frame 2: the press is already consumed by the
        // switch's poll, so b sees the button held only.
        EXPECT_EQ(b->seenButtons[1].menu, 0);
        EXPECT_EQ(b->seenButtons[1].menuHeld, 1);
        EXPECT_EQ(b->seenButtons[3].menuHeld, 1);
        EXPECT_EQ(b->seenButtons[4].menuHeld, 0);
        EXPECT_EQ(b->seenButtons[5].ok, 1);
        EXPECT_EQ(b->seenButtons[6].ok, 0);
        EXPECT_EQ(b->seenButtons[6].okHeld, 0);
        // Update and draw of one frame see the device's block itself.
        EXPECT_EQ(b->lastUpdateButtons, a->lastUpdateButtons);
    }
    // Every frame went to the LCD: one picture and one update each, and the
    // connection was closed.
    EXPECT_EQ(lcd.calls("setBackground").size(), 7u);
    EXPECT_EQ(lcd.calls("update").size(), 7u);
    EXPECT_EQ(lcd.calls("shutdown").size(), 1u);
}

TEST_F(LcdApp, RefusedConnectionSelectsPreviewMode) {
    EnvVar refuse(L"LCDEMU_INIT", L"refuse");
    TestApp app;
    EXPECT_FALSE(app.isLcdMode());
}

TEST_F(LcdApp, TheLoopPumpsMessagesAndAQuitEndsIt) {
    FakeClock clock;
    std::vector<std::string> journal;
    TestApp app;
    ASSERT_TRUE(app.isLcdMode());
    EXPECT_EQ(app.getWindow(), nullptr);
    auto* page = new ProbePage(L"a", &app, journal);
    app.setMainPage(page);
    // The events window hears broadcasts only when its thread takes them: a
    // thread message is taken, and a quit ends the loop after its frame.
    PostThreadMessageW(GetCurrentThreadId(), WM_APP + 5, 0, 0);
    PostQuitMessage(0);
    page->onUpdate = [](int n) { return n < 4; };
    app.run();
    EXPECT_EQ(page->updates, 1);
    MSG msg;
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_APP + 5, WM_APP + 5, PM_REMOVE));
    EXPECT_EQ(lcd.calls("update").size(), 1u) << "the quit's frame still went to the LCD";
}

TEST_F(LcdApp, MessagesAreTakenFourTimesASecond) {
    FakeClock clock;
    std::vector<std::string> journal;
    TestApp app;
    app.setMainPage(new ProbePage(L"a", &app, journal));
    ASSERT_TRUE(app.runFrame());
    // Posted after a frame took the messages: it waits for the next quarter second.
    PostThreadMessageW(GetCurrentThreadId(), WM_APP + 6, 0, 0);
    MSG msg;
    int64_t waited = 0;
    while (PeekMessageW(&msg, nullptr, WM_APP + 6, WM_APP + 6, PM_NOREMOVE) && waited < 1000) {
        clock.advance(66);
        waited += 66;
        ASSERT_TRUE(app.runFrame());
    }
    // A broadcast waits a quarter of a second at most, and the queue is not
    // looked at every frame.
    EXPECT_GE(waited, 200);
    EXPECT_LE(waited, 250 + 66);
}

TEST_F(LcdApp, EveryButtonHeldForAThousandFrames) {
    EnvVar buttons(L"LCDEMU_BUTTONS", L"up+right+down+left+menu+ok+cancel@1-1000");
    FakeClock clock;
    std::vector<std::string> journal;
    TestApp app;
    ASSERT_TRUE(app.isLcdMode());
    auto* page = new ProbePage(L"a", &app, journal);
    app.setMainPage(page);
    page->onUpdate = [](int n) { return n < 1001; };
    app.run();
    ASSERT_EQ(page->seenButtons.size(), 1001u);
    auto bytes = [](const Tiravo::ButtonState& s) {
        std::string flags(sizeof s, '0');
        for (size_t i = 0; i < sizeof s; ++i) flags[i] = reinterpret_cast<const uint8_t*>(&s)[i] ? '1' : '0';
        return flags;
    };
    // Pressed once on the first frame, then held only, then released.
    EXPECT_EQ(bytes(page->seenButtons[0]), "11111111111111");
    for (size_t frame = 1; frame < 1000; ++frame)
        ASSERT_EQ(bytes(page->seenButtons[frame]), "00000001111111") << "frame " << frame + 1;
    EXPECT_EQ(bytes(page->seenButtons[1000]), "00000000000000");
    EXPECT_EQ(lcd.calls("update").size(), 1001u);
}

namespace {

// The LCD's software starts after the applet: the emulator refuses until the
// test lets it accept.
class LateLcdApp : public testing::Test {
protected:
    size_t inits() const { return lcd.calls("init").size(); }
    static bool quitWaiting() {
        MSG msg;
        return PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE) != FALSE;
    }

    testsupport::ScriptedLcd lcd{L"latelcd"};
    std::optional<EnvVar> refuse{std::in_place, L"LCDEMU_INIT", L"refuse"};
    FakeShell shell;
    FakeClock clock;
};

class CommandApp : public TestApp {
public:
    void onMenuCommand(int32_t id) override {
        if (onCommand) onCommand(id);
    }
    std::function<void(int32_t)> onCommand;
};

// Does nothing and keeps nothing, so frames of it cost no memory of their own.
class StillPage : public Tiravo::Page {
public:
    explicit StillPage(Tiravo::App* app) : Page(L"still", app) {}
    void loadResources(Tiravo::Canvas*) override {}
    bool update(bool, const Tiravo::ButtonState*) override { return true; }
    void draw(Tiravo::Canvas*, const Tiravo::ButtonState*) override {}
};

// Counted in this process's own loader list. A module snapshot (or
// EnumProcessModules) has the Wine server read our memory through ptrace,
// and under load that has crashed the server, leaving every program of the
// prefix waiting for it forever.
size_t moduleCount() {
    using Query = NTSTATUS(NTAPI*)(HANDLE, PROCESSINFOCLASS, void*, ULONG, ULONG*);
    auto query = reinterpret_cast<Query>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationProcess")));
    PROCESS_BASIC_INFORMATION basic{};
    if (!query || query(GetCurrentProcess(), ProcessBasicInformation, &basic, sizeof basic, nullptr) != 0) return 0;
    const LIST_ENTRY* head = &basic.PebBaseAddress->Ldr->InMemoryOrderModuleList;
    size_t count = 0;
    for (const LIST_ENTRY* link = head->Flink; link != head; link = link->Flink) ++count;
    return count;
}

}  // namespace

TEST_F(LateLcdApp, TakesTheLcdWithinTwoSecondsAndGoesOnAsIfItHadStartedThere) {
    EnvVar buttons(L"LCDEMU_BUTTONS", L"ok@1,down@3");
    std::vector<std::string> journal;
    TestApp app;
    ASSERT_FALSE(app.isLcdMode());
    HWND window = app.getWindow();
    ASSERT_TRUE(IsWindow(window));
    ShowWindow(window, SW_SHOWNOACTIVATE);
    ASSERT_EQ(shell.shown.size(), 1u);
    auto* a = new ProbePage(L"a", &app, journal);
    auto* b = new ProbePage(L"b", &app, journal);
    app.setMainPage(a);
    app.addPage(b, false);
    // A slide starts in frame 10 and is still running when the LCD comes.
    a->onDraw = [&](int n) {
        if (n == 10) app.switchPage(b, Tiravo::SlideFromBottom);
    };

    // Frames every 500 ms: a try at start-up and then every 2 s, in frames 5,
    // 9 and 13. The LCD is ready from 5 s on, so the try at 6 s takes it.
    std::vector<size_t> initsAfterFrame;
    for (int frame = 1; frame <= 20; ++frame) {
        if (frame == 11) refuse.reset();
        journal.clear();
        ASSERT_TRUE(app.runFrame()) << "frame " << frame;
        initsAfterFrame.push_back(inits());
        if (frame == 12) {
            EXPECT_TRUE(IsWindow(window));
        }
        if (frame == 13) {
            ASSERT_TRUE(app.isLcdMode());
            EXPECT_EQ(app.getWindow(), nullptr);
            EXPECT_FALSE(IsWindow(window));
            WNDCLASSEXW windowClass{};
            windowClass.cbSize = sizeof windowClass;
            EXPECT_FALSE(GetClassInfoExW(GetModuleHandleW(nullptr), L"TiravoWindow", &windowClass));
            EXPECT_TRUE(shell.shown.empty()) << "the tray icon goes with the window";
            EXPECT_FALSE(quitWaiting()) << "the window's going must not end the program";
            EXPECT_TRUE(app.isTransitioning());
            EXPECT_FLOAT_EQ(app.getTransitionProgress(), 0.4f);
        }
        // Update and draw order as ever, the slide's new page drawing.
        if (frame > 10) {
            EXPECT_EQ(journal, (Journal{"a.update", "b.update+", "b.draw"})) << "frame " << frame;
        }
        clock.advance(500);
    }
    EXPECT_EQ(initsAfterFrame, (std::vector<size_t>{1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4}));
    EXPECT_EQ(app.getActivePage(), b);
    EXPECT_FALSE(app.isTransitioning());

    // No buttons before the LCD; its buttons from the frame that took it.
    auto pressedAt = [](const ProbePage& page, int frame) {
        const Tiravo::ButtonState& s = page.seenButtons[frame - 1];
        std::string flags;
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&s);
        for (size_t i = 0; i < sizeof s; ++i) flags += bytes[i] ? '1' : '0';
        return flags;
    };
    for (int frame = 1; frame <= 12; ++frame) EXPECT_EQ(pressedAt(*b, frame), "00000000000000") << frame;
    EXPECT_EQ(pressedAt(*b, 13), "00000100000010");  // ok pressed
    EXPECT_EQ(pressedAt(*b, 15), "00100000010000");  // down pressed
    // Every frame from the switch on went to the LCD.
    EXPECT_EQ(lcd.calls("setBackground").size(), 8u);
    EXPECT_EQ(lcd.calls("update").size(), 8u);
}

TEST_F(LateLcdApp, TheTrayInTheFrameOfASuccessfulTry) {
    struct Case {
        const char* what;
        UINT message;
        WPARAM command;
        bool goesOn;
    };
    const Case cases[] = {
        {"Exit ends the program", WM_COMMAND, Tiravo::CommandExit, false},
        {"the close box only hides", WM_CLOSE, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        refuse.emplace(L"LCDEMU_INIT", L"refuse");
        {
            std::vector<std::string> journal;
            TestApp app;
            ASSERT_FALSE(app.isLcdMode());
            app.setMainPage(new ProbePage(L"a", &app, journal));
            refuse.reset();
            clock.advance(Tiravo::PreviewOutput::tryIntervalMs);
            PostMessageW(app.getWindow(), c.message, c.command, 0);
            EXPECT_EQ(app.runFrame(), c.goesOn);
            EXPECT_EQ(app.isLcdMode(), c.goesOn);
            EXPECT_EQ(app.getWindow() != nullptr, !c.goesOn);
            EXPECT_TRUE(shell.shown.empty());
        }
        // Whatever was opened is closed.
        size_t opened = 0;
        for (auto& call : lcd.calls("init"))
            if (call.rest.ends_with("-> 1")) ++opened;
        EXPECT_EQ(opened, c.goesOn ? 1u : 0u);
        EXPECT_EQ(lcd.calls("shutdown").size(), opened);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
    }
}

TEST_F(LateLcdApp, NeverInsideAModalLoop) {
    CommandApp app;
    std::vector<std::string> journal;
    app.setMainPage(new ProbePage(L"a", &app, journal));
    HWND window = app.getWindow();
    bool windowKeptWhileOpen = false;
    app.onCommand = [&](int32_t) {
        // The LCD becomes ready, and a try falls due, while the box is open.
        refuse.reset();
        clock.advance(3 * Tiravo::PreviewOutput::tryIntervalMs);
        testsupport::BoxWatcher watcher(L"Modal");
        MessageBoxW(window, L"open", L"Modal", MB_OK);
        ASSERT_TRUE(watcher.result());
        windowKeptWhileOpen = IsWindow(window) && !app.isLcdMode() && inits() == 1;
    };
    PostMessageW(window, WM_COMMAND, Tiravo::CommandAbout, 0);
    ASSERT_TRUE(app.runFrame());
    EXPECT_TRUE(windowKeptWhileOpen);
    // The same frame, once the box has gone.
    EXPECT_TRUE(app.isLcdMode());
    EXPECT_EQ(inits(), 2u);
}

TEST_F(LateLcdApp, ARegistrationThatStaysWrongCostsNothingOverThousandsOfTries) {
    testsupport::TempDir dir(L"latereg");
    const std::wstring notALibrary = dir.file(L"NotALibrary.dll");
    ASSERT_TRUE(testsupport::writeFile(notALibrary, "MZ but nothing more"));
    const std::wstring noInit = testsupport::binFile(L"LcdNoInit.dll");
    struct Case {
        const char* what;
        std::optional<std::wstring> library;  // nullopt: no registration
    };
    const Case cases[] = {
        {"no registration", std::nullopt},
        {"a file that is no library", notALibrary},
        {"a library without LogiLcdInit", noInit},
        {"an LCD that refuses", testsupport::binFile(L"LcdEmulator.dll")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.library)
            lcd.registration().useLibrary(*c.library);
        else
            lcd.registration().remove();
        TestApp app;
        app.setMainPage(new StillPage(&app));
        // 2000 frames, the clock moving by the step each frame; what they added.
        struct Growth {
            int64_t bytes;
            int64_t handles;
            int64_t modules;
        };
        auto frames = [&](int64_t step) {
            ProcessResources before = ProcessResources::now();
            size_t modulesBefore = moduleCount();
            for (int i = 0; i < 2000; ++i) {
                clock.advance(step);
                EXPECT_TRUE(app.runFrame());
            }
            ProcessResources after = ProcessResources::now();
            return Growth{static_cast<int64_t>(after.privateBytes) - static_cast<int64_t>(before.privateBytes),
                          static_cast<int64_t>(after.handles) - static_cast<int64_t>(before.handles),
                          static_cast<int64_t>(moduleCount()) - static_cast<int64_t>(modulesBefore)};
        };
        frames(Tiravo::PreviewOutput::tryIntervalMs);  // warm-up, with tries
        Growth still = frames(0);        // the same frames without a try
        Growth tried = frames(Tiravo::PreviewOutput::tryIntervalMs);
        EXPECT_FALSE(app.isLcdMode());
        EXPECT_EQ(tried.handles, 0);
        EXPECT_EQ(tried.modules, 0);
        // A device left behind by each try shows as some 60 KB here.
        EXPECT_LE(tried.bytes, still.bytes + 16 * 1024) << "without tries: " << still.bytes;
    }
    // Loaded once, and never again: one reference, which this takes away.
    HMODULE loaded = GetModuleHandleW(noInit.c_str());
    ASSERT_NE(loaded, nullptr);
    FreeLibrary(loaded);
    EXPECT_EQ(GetModuleHandleW(noInit.c_str()), nullptr) << "a try added a module reference";
    // The refusing LCD saw every try.
    EXPECT_EQ(inits(), 4001u);
}
