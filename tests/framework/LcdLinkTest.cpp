// The LCD that goes and comes back: the decisions, and the application object
// over an SDK stand-in that the test steers.
#include "App.h"
#include "FakeClock.h"
#include "FakeShell.h"
#include "LcdLink.h"
#include "Page.h"
#include "SystemEvents.h"
#include "Transition.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(LinkWatch, AsksTwiceASecondAndNotInBetween) {
    struct Step {
        int64_t atMs;  // after the connection was made
        bool due;
    };
    const Step steps[] = {{0, false}, {66, false}, {499, false}, {500, true},  {501, false},
                          {999, false}, {1000, true}, {1700, true}, {1750, false},
                          // A clock set back asks at once rather than waiting for the old time.
                          {-5000, true}, {-4990, false}};
    Tiravo::LinkWatch watch;
    const int64_t start = 1'000'000;
    watch.start(start);
    for (const Step& step : steps) EXPECT_EQ(watch.checkDue(start + step.atMs), step.due) << step.atMs;
}

TEST(LinkWatch, ThreeRefusedPicturesInARowAreALoss) {
    struct Case {
        const char* answers;  // '1' accepted, '0' refused
        int lossAt;           // 1-based picture that completes the loss, 0: none
    };
    const Case cases[] = {
        {"0", 0}, {"00", 0}, {"000", 3}, {"0010010", 0}, {"1000", 4}, {"00100100", 0}, {"110001", 5},
    };
    for (const Case& c : cases) {
        Tiravo::LinkWatch watch;
        watch.start(0);
        int lossAt = 0;
        for (int i = 0; c.answers[i] && !lossAt; ++i)
            if (watch.pictureAnswered(c.answers[i] == '1')) lossAt = i + 1;
        EXPECT_EQ(lossAt, c.lossAt) << c.answers;
    }
}

TEST(ResumeLatch, OneRetakePerResume) {
    struct Case {
        const char* events;  // 'S' suspend, 'A' automatic resume, 'U' resume by the user
        int retakes;
    };
    const Case cases[] = {
        {"A", 1}, {"AU", 1}, {"U", 1}, {"SAU", 1}, {"SAUSAU", 2}, {"SUA", 1}, {"AUSU", 2}, {"AAA", 1},
    };
    for (const Case& c : cases) {
        Tiravo::ResumeLatch latch;
        int retakes = 0;
        for (const char* e = c.events; *e; ++e) {
            if (*e == 'S')
                latch.suspending();
            else if (latch.resumed())
                ++retakes;
        }
        EXPECT_EQ(retakes, c.retakes) << c.events;
    }
}

TEST(DisplayState, OnlyOffIsOff) {
    EXPECT_FALSE(Tiravo::displaysOnIn(0));
    EXPECT_TRUE(Tiravo::displaysOnIn(1));
    EXPECT_TRUE(Tiravo::displaysOnIn(2)) << "dimmed";
}

// What the stand-in counted.
struct StandinCounts {
    LONG inits, connectedChecks, pictures, updates, shutdowns;
    BYTE lastPixel[4];
};

// LcdControlled.dll, registered as the LCD and loaded here first, so the
// application's device gets this very module.
class ControlledLcd {
public:
    ControlledLcd() : path(testsupport::binFile(L"LcdControlled.dll")), module(LoadLibraryW(path.c_str())) {
        registration.useLibrary(path);
        setFn = Tiravo::procAddress<SetFn>(module.get(), "StandinSet");
        readFn = Tiravo::procAddress<ReadFn>(module.get(), "StandinRead");
        resetFn = Tiravo::procAddress<ResetFn>(module.get(), "StandinReset");
        if (resetFn) resetFn();
    }
    // Everything as at the start: accepting, connected, nothing counted.
    void reset() { resetFn(); }
    bool ok() const { return setFn && readFn && resetFn; }
    // What init answers, whether the LCD is there, how many pictures to refuse
    // next, and the button code held down (0: none).
    void set(bool accepts, bool connected, int refuseNext = 0, int held = 0) { setFn(accepts, connected, refuseNext, held); }
    StandinCounts counts() const {
        StandinCounts c{};
        readFn(&c);
        return c;
    }

private:
    using SetFn = void(__cdecl*)(bool, bool, int, int);
    using ReadFn = void(__cdecl*)(StandinCounts*);
    using ResetFn = void(__cdecl*)();
    testsupport::LcdRegistration registration;
    std::wstring path;
    Tiravo::UniqueModule module;
    SetFn setFn = nullptr;
    ReadFn readFn = nullptr;
    ResetFn resetFn = nullptr;
};

class WatchingApp : public Tiravo::App {
public:
    WatchingApp() : App(GetModuleHandleW(nullptr), L"Test", MAKEINTRESOURCEW(300), 66) {}
    void onMenuCommand(int32_t) override {}
    void onDisplaysBack() override { ++displaysBack; }
    int displaysBack = 0;
};

// Paints itself white and remembers what it saw.
class WhitePage : public Tiravo::Page {
public:
    WhitePage(std::wstring name, Tiravo::App* app) : Page(std::move(name), app) {}
    void loadResources(Tiravo::Canvas*) override {}
    bool update(bool, const Tiravo::ButtonState* buttons) override {
        ++updates;
        seen.push_back(*buttons);
        return true;
    }
    void draw(Tiravo::Canvas*, const Tiravo::ButtonState*) override {
        graphics->Clear(Gdiplus::Color(255, 255, 255, 255));
    }
    int updates = 0;
    std::vector<Tiravo::ButtonState> seen;
};

constexpr int okCode = 0x0400;

class ComingAndGoingLcd : public testing::Test {
protected:
    void SetUp() override { start(); }
    // A new application object over the LCD, with two pages.
    void start() {
        app.reset();
        ASSERT_TRUE(lcd.ok());
        lcd.reset();
        app = std::make_unique<WatchingApp>();
        ASSERT_TRUE(app->isLcdMode());
        main = new WhitePage(L"main", app.get());
        other = new WhitePage(L"other", app.get());
        app->setMainPage(main);
        app->addPage(other, false);
    }
    void TearDown() override {
        app.reset();
        MSG msg;
        while (PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
    }
    // One frame, and the clock moved on by a frame.
    void frame() {
        ASSERT_TRUE(app->runFrame());
        clock.advance(66);
    }
    // Frames until LCD mode is as asked, at most the given time; how long it took.
    int64_t framesUntil(bool lcdMode, int64_t limitMs) {
        int64_t start = clock.now;
        while (app->isLcdMode() != lcdMode && clock.now - start <= limitMs) frame();
        return clock.now - start;
    }
    void broadcast(WPARAM event, LPARAM data = 0) {
        SendMessageW(app->getEventsWindow(), WM_POWERBROADCAST, event, data);
    }
    void displays(DWORD state) {
        struct {
            POWERBROADCAST_SETTING setting;
            DWORD rest;
        } message{};
        message.setting.PowerSetting = Tiravo::consoleDisplayState;
        message.setting.DataLength = sizeof(DWORD);
        memcpy(message.setting.Data, &state, sizeof state);
        broadcast(PBT_POWERSETTINGCHANGE, reinterpret_cast<LPARAM>(&message.setting));
    }
    static bool pressedOrHeld(const Tiravo::ButtonState& s) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(&s);
        for (size_t i = 0; i < sizeof s; ++i)
            if (bytes[i]) return true;
        return false;
    }

    FakeShell shell;
    FakeClock clock;
    ControlledLcd lcd;
    std::unique_ptr<WatchingApp> app;
    WhitePage* main = nullptr;
    WhitePage* other = nullptr;
};

}  // namespace

TEST_F(ComingAndGoingLcd, ALossIsNoticedWithinASecondAndTheLcdIsTakenAtTheNextTry) {
    struct Case {
        const char* what;
        bool connected;
        int refused;
    };
    const Case cases[] = {
        {"the SDK says it is gone", false, 0},
        {"the pictures are refused", true, 1000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start();
        // OK held down all along; a slide running when the LCD goes.
        lcd.set(true, true, 0, okCode);
        for (int i = 0; i < 5; ++i) frame();
        app->switchPage(other, Tiravo::SlideFromBottom);
        lcd.set(false, c.connected, c.refused, okCode);
        int64_t noticed = framesUntil(false, 5000);
        EXPECT_LE(noticed, 1000);
        ASSERT_FALSE(app->isLcdMode());
        EXPECT_EQ(lcd.counts().shutdowns, 1);
        ASSERT_TRUE(IsWindow(app->getWindow()));
        EXPECT_EQ(shell.shown.size(), 1u) << "the tray icon, for Show, Settings, About and Exit";
        size_t before = other->seen.size();
        for (int i = 0; i < 5; ++i) frame();
        for (size_t i = before; i < other->seen.size(); ++i) EXPECT_FALSE(pressedOrHeld(other->seen[i])) << i;

        // The software is back, OK still held: taken at the next try, 2 s after the loss.
        lcd.set(true, true, 0, okCode);
        HWND window = app->getWindow();
        // Taking the icon down may wait on the shell: the LCD's first picture goes before it.
        LONG picturesBefore = lcd.counts().pictures, picturesAtIconRemoval = -1;
        FakeShell::onCall = [&](DWORD message) {
            if (message == NIM_DELETE) picturesAtIconRemoval = lcd.counts().pictures;
        };
        int64_t back = framesUntil(true, 5000);
        FakeShell::onCall = nullptr;
        EXPECT_EQ(picturesAtIconRemoval, picturesBefore + 1);
        EXPECT_LE(noticed + 5 * 66 + back, noticed + Tiravo::App::lcdRetryMs + 66);
        ASSERT_TRUE(app->isLcdMode());
        EXPECT_FALSE(IsWindow(window));
        EXPECT_TRUE(shell.shown.empty());
        EXPECT_EQ(app->getActivePage(), other) << "the page carried on";
        // The frame that took it polled the new connection.
        EXPECT_EQ(other->seen.back().ok, 0) << "held through the loss: no new press";
        EXPECT_EQ(other->seen.back().okHeld, 1);
    }
}

TEST_F(ComingAndGoingLcd, OneOrTwoRefusedPicturesAreNoLoss) {
    for (int refused : {1, 2, 1, 2}) {
        lcd.set(true, true, refused);
        for (int i = 0; i < 20; ++i) frame();
        EXPECT_TRUE(app->isLcdMode()) << refused;
    }
    EXPECT_EQ(lcd.counts().shutdowns, 0);
    lcd.set(true, true, 3);
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_FALSE(app->isLcdMode());
}

TEST_F(ComingAndGoingLcd, TheConnectionIsAskedAboutAtLeastOnceASecondButNotEveryFrame) {
    for (int i = 0; i < 150; ++i) frame();  // about 10 s
    LONG checks = lcd.counts().connectedChecks;
    EXPECT_GE(checks, 10);
    EXPECT_LE(checks, 20);
    EXPECT_EQ(lcd.counts().pictures, 150);
}

TEST_F(ComingAndGoingLcd, AResumeTakesTheLcdAnewOncePerResume) {
    frame();
    broadcast(PBT_APMRESUMEAUTOMATIC);
    frame();
    broadcast(PBT_APMRESUMESUSPEND);  // the same resume, when the user comes back
    frame();
    EXPECT_EQ(lcd.counts().shutdowns, 1);
    EXPECT_EQ(lcd.counts().inits, 2);
    EXPECT_TRUE(app->isLcdMode());
    EXPECT_EQ(main->updates, 3);

    broadcast(PBT_APMSUSPEND);
    frame();
    broadcast(PBT_APMRESUMESUSPEND);
    frame();
    EXPECT_EQ(lcd.counts().shutdowns, 2);
    EXPECT_EQ(lcd.counts().inits, 3);
    EXPECT_GE(lcd.counts().pictures, 5) << "pictures go on after each re-take";

    // The software is not up again after this resume: preview mode and its tries.
    broadcast(PBT_APMSUSPEND);
    lcd.set(false, true);
    broadcast(PBT_APMRESUMEAUTOMATIC);
    frame();
    EXPECT_FALSE(app->isLcdMode());
    EXPECT_EQ(shell.shown.size(), 1u);
    lcd.set(true, true);
    framesUntil(true, Tiravo::App::lcdRetryMs + 66);
    EXPECT_TRUE(app->isLcdMode());
}

TEST_F(ComingAndGoingLcd, WhileTheDisplaysAreOffThePagesRestAndTheLcdIsBlack) {
    frame();
    StandinCounts shown = lcd.counts();
    EXPECT_EQ(shown.lastPixel[0], 255) << "the page's white picture";
    displays(2);  // dimmed counts as on
    frame();
    EXPECT_FALSE(app->isDark());
    EXPECT_EQ(main->updates, 2);

    displays(0);
    for (int i = 0; i < 30; ++i) frame();
    EXPECT_TRUE(app->isDark());
    EXPECT_EQ(main->updates, 2) << "no page ran, so nothing was collected";
    StandinCounts dark = lcd.counts();
    EXPECT_EQ(dark.pictures, shown.pictures + 1 + 30) << "a picture every frame";
    EXPECT_EQ(dark.updates, dark.pictures);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(dark.lastPixel[i], 0) << "black";
    EXPECT_EQ(app->displaysBack, 0);

    displays(1);
    frame();
    EXPECT_FALSE(app->isDark());
    EXPECT_EQ(app->displaysBack, 1);
    EXPECT_EQ(main->updates, 3) << "back in the first frame";
    EXPECT_EQ(lcd.counts().lastPixel[0], 255);
    displays(1);
    frame();
    EXPECT_EQ(app->displaysBack, 1) << "once per return";
}

TEST_F(ComingAndGoingLcd, ADarkSlideWaitsAtTheUsualPace) {
    app->switchPage(other, Tiravo::SlideFromBottom);
    displays(0);
    frame();
    clock.sleeps.clear();
    PostQuitMessage(0);  // ends the loop when LCD mode next takes its messages
    app->run();
    ASSERT_FALSE(clock.sleeps.empty());
    for (int64_t sleep : clock.sleeps) EXPECT_EQ(sleep, 66);
    EXPECT_TRUE(app->isTransitioning()) << "the slide goes on when the displays do";
}
