#include "App.h"
#include "Canvas.h"
#include "FakeClock.h"
#include "Page.h"
#include "SysException.h"
#include "TestSupport.h"
#include "Transition.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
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

TEST_F(LcdApp, TheLoopPumpsNoMessages) {
    FakeClock clock;
    std::vector<std::string> journal;
    TestApp app;
    ASSERT_TRUE(app.isLcdMode());
    auto* page = new ProbePage(L"a", &app, journal);
    app.setMainPage(page);
    // A quit and a thread message wait in the queue: in LCD mode nobody
    // takes them, so the quit does not end the loop.
    PostThreadMessageW(GetCurrentThreadId(), WM_APP + 5, 0, 0);
    PostQuitMessage(0);
    page->onUpdate = [](int n) { return n < 4; };
    app.run();
    EXPECT_EQ(page->updates, 4);
    MSG msg;
    EXPECT_TRUE(PeekMessageW(&msg, nullptr, WM_APP + 5, WM_APP + 5, PM_REMOVE));
    EXPECT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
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
