// The LCD that goes and comes back: the decisions, and the application object
// over an SDK stand-in that the test steers.
#include "App.h"
#include "Canvas.h"
#include "Connection.h"
#include "ControlledLcd.h"
#include "FakeClock.h"
#include "FakeShell.h"
#include "LcdLink.h"
#include "Page.h"
#include "SystemEvents.h"
#include "Transition.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <wtsapi32.h>

#include <cstring>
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
        const char* answers;  // '1' accepted, '0' refused, 's' a new connection
        int lossAt;           // 1-based picture that completes the loss, 0: none
    };
    const Case cases[] = {
        {"0", 0}, {"00", 0}, {"000", 3}, {"0010010", 0}, {"1000", 4}, {"00100100", 0}, {"110001", 5},
        // A new connection owes nothing to the one before.
        {"00s0", 0}, {"00s00", 0}, {"0s000", 4},
    };
    for (const Case& c : cases) {
        Tiravo::LinkWatch watch;
        watch.start(0);
        int lossAt = 0, picture = 0;
        for (const char* a = c.answers; *a && !lossAt; ++a) {
            if (*a == 's') {
                watch.start(0);
                continue;
            }
            ++picture;
            if (watch.pictureAnswered(*a == '1')) lossAt = picture;
        }
        EXPECT_EQ(lossAt, c.lossAt) << c.answers;
    }
}

TEST(ResumeLatch, OneRetakePerResumeWhetherOrNotTheSuspendWasHeard) {
    struct Case {
        // 'S' suspend, 'A' automatic resume, 'U' resume by the user, each
        // with the seconds since the event before it (none: at once).
        const char* events;
        int retakes;
    };
    const Case cases[] = {
        {"A", 1}, {"AU", 1}, {"U", 1}, {"SAU", 1}, {"SAUSAU", 2}, {"SUA", 1}, {"AUSU", 2},
        // Heard twice (the broadcast and the registration).
        {"AAA", 1}, {"SAASUU", 2},
        // The user comes back minutes after the automatic resume: the same one.
        {"A U300", 1}, {"SA U1800", 1},
        // The suspend was missed: every resume still counts once.
        {"A U60 A3600 U60", 2}, {"A A3600 A3600", 3}, {"U U3600", 2},
        // An echo is one heard within seconds; a suspend heard ends it.
        {"A A6", 2}, {"A A4", 1}, {"AS A1", 2},
    };
    for (const Case& c : cases) {
        Tiravo::ResumeLatch latch;
        int retakes = 0;
        int64_t now = 1'000'000;
        for (const char* e = c.events; *e;) {
            char event = *e++;
            if (event == ' ') continue;
            int64_t seconds = 0;
            while (*e >= '0' && *e <= '9') seconds = seconds * 10 + (*e++ - '0');
            now += seconds * 1000;
            if (event == 'S')
                latch.suspending();
            else if (latch.resumed(event == 'A', now))
                ++retakes;
        }
        EXPECT_EQ(retakes, c.retakes) << c.events;
    }
}

TEST(DisplaysOff, ReportsEachEdgeOnceAndWhetherTheDarkWasLong) {
    using Edge = Tiravo::DisplaysOff::Edge;
    struct Step {
        int64_t atMs;
        bool off;
        Edge edge;
        bool long_;  // endedLong after a CameBack
    };
    const Step steps[] = {
        {0, false, Edge::None, false},       {10, true, Edge::WentOff, false}, {20, true, Edge::None, false},
        {59'999, false, Edge::CameBack, false}, {60'000, false, Edge::None, false},
        {70'000, true, Edge::WentOff, false}, {130'000, false, Edge::CameBack, true},
        // A clock that went back counts as long, as every interval here does.
        {140'000, true, Edge::WentOff, false}, {100'000, false, Edge::CameBack, true},
    };
    Tiravo::DisplaysOff off;
    for (const Step& step : steps) {
        EXPECT_EQ(off.follow(step.off, step.atMs), step.edge) << step.atMs;
        EXPECT_EQ(off.isOff(), step.off) << step.atMs;
        if (step.edge == Edge::CameBack) {
            EXPECT_EQ(off.endedLong(), step.long_) << step.atMs;
        }
    }
}

TEST(SessionState, TheConsolesSessionRunsAndAnotherRests) {
    struct Case {
        WPARAM event;
        bool before, after;
    };
    const Case cases[] = {
        {WTS_CONSOLE_CONNECT, false, true},  {WTS_CONSOLE_DISCONNECT, true, false},
        {WTS_REMOTE_CONNECT, true, false},   {WTS_REMOTE_DISCONNECT, false, false},
        {WTS_SESSION_LOCK, true, true},      {WTS_SESSION_UNLOCK, false, false},
        {WTS_SESSION_LOGON, true, true},     {WTS_CONSOLE_CONNECT, true, true},
    };
    for (const Case& c : cases) EXPECT_EQ(Tiravo::consoleSessionAfter(c.event, c.before), c.after) << c.event;

    // At start: the console's answer, unless no session is at the console.
    EXPECT_TRUE(Tiravo::sessionIsConsoles(1, 1, false));
    EXPECT_FALSE(Tiravo::sessionIsConsoles(1, 2, true));
    EXPECT_TRUE(Tiravo::sessionIsConsoles(1, 0xFFFFFFFF, true));
    EXPECT_FALSE(Tiravo::sessionIsConsoles(1, 0xFFFFFFFF, false));
}

TEST(DisplayState, OnlyARecordOfTheConsoleDisplayStateTurnsTheDisplays) {
    struct Case {
        const char* what;
        testsupport::PowerSettingRecord record;
        bool on;
    };
    // {02731015-4510-4526-99E6-E5A17EBD1AEA}, the monitor power setting: another one.
    constexpr GUID monitorPower = {0x02731015, 0x4510, 0x4526, {0x99, 0xe6, 0xe5, 0xa1, 0x7e, 0xbd, 0x1a, 0xea}};
    const Case cases[] = {
        {"off", testsupport::displayStateRecord(0), false},
        {"on", testsupport::displayStateRecord(1), true},
        {"dimmed counts as on", testsupport::displayStateRecord(2), true},
        {"another setting", testsupport::displayStateRecord(0, monitorPower), true},
        {"a record too short for its state", testsupport::displayStateRecord(0, testsupport::consoleDisplayStateGuid, 2),
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Tiravo::SystemEvents events(GetModuleHandleW(nullptr));
        ASSERT_NE(events.handle(), nullptr);
        SendMessageW(events.handle(), WM_POWERBROADCAST, PBT_POWERSETTINGCHANGE,
                     reinterpret_cast<LPARAM>(&c.record.setting));
        EXPECT_EQ(events.displaysOn(), c.on);
        EXPECT_EQ(events.rest(), !c.on);
    }
}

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

// One opaque colour, painted once: it counts its changes, so the frame loop
// keeps the picture while it stands.
class StillColourPage : public Tiravo::Page {
public:
    StillColourPage(std::wstring name, Tiravo::App* app, Gdiplus::Color colour)
        : Page(std::move(name), app), colour(colour) {
        countChanges();
    }
    void loadResources(Tiravo::Canvas*) override {}
    bool update(bool, const Tiravo::ButtonState*) override { return true; }
    void draw(Tiravo::Canvas*, const Tiravo::ButtonState*) override {
        if (painted) return;
        graphics->Clear(colour);
        surfaceChanged();
        painted = true;
    }

private:
    Gdiplus::Color colour;
    bool painted = false;
};

constexpr int okCode = 0x0400;

// The system's notifications as a test sees them: what the events window
// asked for and gave back, and Windows' answer at registration, which tells
// the present display state at once.
struct AskedOfWindows {
    HWND window = nullptr;
    GUID setting{};
    DWORD flags = 0;
    bool given = false;  // unregistered since
};

struct FakeNotifications {
    using Asked = AskedOfWindows;
    static inline Asked power, suspendResume, sessions;
    static inline DWORD stateAtRegistration = 1;
    static inline HPOWERNOTIFY powerHandle = reinterpret_cast<HPOWERNOTIFY>(0x5100);
    static inline HPOWERNOTIFY suspendHandle = reinterpret_cast<HPOWERNOTIFY>(0x5200);
    // The session registration: how many tries Windows refuses (-1: all),
    // when each try came, and the console's session.
    static inline int sessionRefusals = 0;
    static inline std::vector<int64_t> sessionTries;
    static inline DWORD console = 0;
    static inline std::vector<std::pair<int64_t, std::wstring>> logged;  // when, what
    static DWORD ourSession() {
        DWORD id = 0;
        ProcessIdToSessionId(GetCurrentProcessId(), &id);
        return id;
    }

    FakeNotifications() : previous(Tiravo::setSystemNotifications(calls())) {
        power = suspendResume = sessions = {};
        stateAtRegistration = 1;
        sessionRefusals = 0;
        sessionTries.clear();
        console = ourSession();
        logged.clear();
    }
    ~FakeNotifications() { Tiravo::setSystemNotifications(previous); }

private:
    static Tiravo::SystemNotifications calls() {
        return {
            [](HANDLE recipient, LPCGUID setting, DWORD flags) -> HPOWERNOTIFY {
                power = {static_cast<HWND>(recipient), *setting, flags, false};
                testsupport::PowerSettingRecord record = testsupport::displayStateRecord(stateAtRegistration);
                SendMessageW(static_cast<HWND>(recipient), WM_POWERBROADCAST, PBT_POWERSETTINGCHANGE,
                             reinterpret_cast<LPARAM>(&record.setting));
                return powerHandle;
            },
            [](HPOWERNOTIFY handle) -> BOOL { return power.given = handle == powerHandle; },
            [](HANDLE recipient, DWORD flags) -> HPOWERNOTIFY {
                suspendResume = {static_cast<HWND>(recipient), {}, flags, false};
                return suspendHandle;
            },
            [](HPOWERNOTIFY handle) -> BOOL { return suspendResume.given = handle == suspendHandle; },
            [](HWND window, DWORD flags) -> BOOL {
                sessionTries.push_back(Tiravo::clock().nowMs());
                if (sessionRefusals != 0) {
                    if (sessionRefusals > 0) --sessionRefusals;
                    SetLastError(RPC_S_INVALID_BINDING);  // the session services are not up yet
                    return FALSE;
                }
                sessions = {window, {}, flags, false};
                return TRUE;
            },
            [](HWND window) -> BOOL { return sessions.given = window == sessions.window; },
            []() -> DWORD { return console; },
            [](LPCWSTR line) { logged.emplace_back(Tiravo::clock().nowMs(), line); },
        };
    }
    Tiravo::SystemNotifications previous;
};

class ComingAndGoingLcd : public testing::Test {
protected:
    void SetUp() override { start(); }
    // A new application object with two pages, over the LCD or, when its
    // software is not ready, in preview mode.
    void start(bool lcdReady = true) {
        app.reset();
        ASSERT_TRUE(lcd.ok());
        lcd.reset();
        lcd.set(lcdReady, true);
        app = std::make_unique<WatchingApp>();
        ASSERT_EQ(app->isLcdMode(), lcdReady);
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
        testsupport::PowerSettingRecord record = testsupport::displayStateRecord(state);
        broadcast(PBT_POWERSETTINGCHANGE, reinterpret_cast<LPARAM>(&record.setting));
    }
    // WM_WTSSESSION_CHANGE about this process's session (or another's).
    void session(WPARAM event, int otherSession = 0) {
        DWORD id = 0;
        ProcessIdToSessionId(GetCurrentProcessId(), &id);
        SendMessageW(app->getEventsWindow(), WM_WTSSESSION_CHANGE, event, id + otherSession);
    }
    static bool pressedOrHeld(const Tiravo::ButtonState& s) { return s.any(); }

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
        // Tries every 2 s, counted from the loss: the first comes 2 s after it.
        int64_t sinceLoss = 5 * 66 + back;
        EXPECT_GE(sinceLoss, 2000 - 66);
        EXPECT_LE(sinceLoss, 2000 + 66);
        ASSERT_TRUE(app->isLcdMode());
        EXPECT_FALSE(IsWindow(window));
        EXPECT_TRUE(shell.shown.empty());
        EXPECT_EQ(app->getActivePage(), other) << "the page carried on";
        // The frame that took it polled the new connection.
        EXPECT_EQ(other->seen.back().ok, 0) << "held through the loss: no new press";
        EXPECT_EQ(other->seen.back().okHeld, 1);
    }
}

TEST_F(ComingAndGoingLcd, AfterARetakeTheLcdShowsTheCanvasNotThePictureFromBeforeTheLoss) {
    app.reset();
    lcd.reset();
    app = std::make_unique<WatchingApp>();
    ASSERT_TRUE(app->isLcdMode());
    auto* white = new StillColourPage(L"white", app.get(), Gdiplus::Color(255, 255, 255, 255));
    auto* red = new StillColourPage(L"red", app.get(), Gdiplus::Color(255, 255, 0, 0));
    app->setMainPage(white);
    app->addPage(red, false);
    for (int i = 0; i < 3; ++i) frame();

    // A slide begun on the LCD, the LCD lost during it (three refused
    // pictures), the slide ended in preview mode.
    app->switchPage(red, Tiravo::SlideFromBottom);
    lcd.set(true, true, 1000000);
    framesUntil(false, 1000);
    ASSERT_FALSE(app->isLcdMode());
    ASSERT_TRUE(app->isTransitioning()) << "lost during the slide";
    for (int i = 0; i < 12; ++i) frame();
    ASSERT_FALSE(app->isTransitioning());

    lcd.set(true, true);
    framesUntil(true, 5000);
    ASSERT_TRUE(app->isLcdMode());
    for (int i = 0; i < 3; ++i) frame();
    std::vector<BYTE> canvas(Tiravo::LcdPixelBytes);
    app->getCanvas()->exportTo(canvas.data());
    std::vector<BYTE> shown = lcd.lastPicture();
    size_t differing = 0;
    for (size_t i = 0; i < canvas.size(); i += 4)
        if (std::memcmp(&canvas[i], &shown[i], 3) != 0) ++differing;
    EXPECT_EQ(differing, 0u) << "pixels of the LCD that are not the canvas's";
    EXPECT_EQ(shown[2], 255) << "red";
    EXPECT_EQ(shown[1], 0);
}

TEST_F(ComingAndGoingLcd, AfterALossTheLcdIsTriedTwoSecondsLaterNotAtOnce) {
    // The software refuses three pictures and is ready again at once.
    lcd.set(true, true, 3);
    framesUntil(false, 1000);
    ASSERT_FALSE(app->isLcdMode());
    int64_t back = framesUntil(true, 5000);
    EXPECT_GE(back, 2000 - 66) << "the loss counts as a try";
    EXPECT_LE(back, 2000 + 66);
    EXPECT_EQ(lcd.counts().inits, 2) << "no try in between";
}

TEST_F(ComingAndGoingLcd, ANewConnectionOwesNothingToTheOneBefore) {
    // A connection is first asked about half a second after it was made.
    for (int i = 0; i < 7; ++i) frame();  // 0 to 396 ms
    EXPECT_EQ(lcd.counts().connectedChecks, 0);
    for (int i = 0; i < 2; ++i) frame();  // 462 to 528 ms
    EXPECT_EQ(lcd.counts().connectedChecks, 1);

    // Two refusals, then a resume takes the LCD anew: one more refusal on
    // the new connection is no loss, and it too is first asked 500 ms on.
    lcd.set(true, true, 2);
    frame();
    frame();
    broadcast(PBT_APMRESUMEAUTOMATIC);
    LONG checksBefore = lcd.counts().connectedChecks;
    lcd.set(true, true, 1);
    frame();
    ASSERT_EQ(lcd.counts().inits, 2);
    for (int i = 0; i < 6; ++i) frame();
    EXPECT_TRUE(app->isLcdMode());
    EXPECT_EQ(lcd.counts().connectedChecks, checksBefore);
}

TEST_F(ComingAndGoingLcd, AResumeCountsWithoutTheSuspendAndTheSameResumeHeardTwiceCountsOnce) {
    frame();
    // Heard by the broadcast and by the registration.
    broadcast(PBT_APMRESUMEAUTOMATIC);
    broadcast(PBT_APMRESUMEAUTOMATIC);
    frame();
    EXPECT_EQ(lcd.counts().inits, 2);
    // The user comes back two minutes later: the same resume.
    clock.advance(120'000);
    broadcast(PBT_APMRESUMESUSPEND);
    frame();
    EXPECT_EQ(lcd.counts().inits, 2);
    // An hour on, the PC slept again, but its suspend went unheard.
    clock.advance(3'600'000);
    broadcast(PBT_APMRESUMEAUTOMATIC);
    frame();
    EXPECT_EQ(lcd.counts().shutdowns, 2);
    EXPECT_EQ(lcd.counts().inits, 3);
    EXPECT_TRUE(app->isLcdMode());
}

TEST_F(ComingAndGoingLcd, DisplaysBackAfterALongDarkPeriodTakeTheLcdAnew) {
    struct Case {
        int64_t darkMs;
        int retakes;
    };
    // Modern Standby may tell no resume at all: a minute dark may have been a sleep.
    for (const Case& c : {Case{10'000, 0}, Case{59'000, 0}, Case{61'000, 1}, Case{3'600'000, 1}}) {
        SCOPED_TRACE(c.darkMs);
        start();
        frame();
        displays(0);
        frame();
        clock.advance(c.darkMs);
        frame();
        displays(1);
        frame();
        EXPECT_FALSE(app->isDark());
        EXPECT_EQ(lcd.counts().inits, 1 + c.retakes);
        EXPECT_EQ(lcd.counts().shutdowns, c.retakes);
        EXPECT_TRUE(app->isLcdMode());
        EXPECT_EQ(app->displaysBack, 1);
        EXPECT_EQ(lcd.counts().lastPixel[0], 255) << "the page, not black";
        // One re-take for the one return, not one a frame from then on.
        for (int i = 0; i < 45; ++i) frame();
        EXPECT_EQ(lcd.counts().inits, 1 + c.retakes) << "LCD openings over 3 s after the return";
        EXPECT_EQ(lcd.counts().shutdowns, c.retakes);
        EXPECT_TRUE(app->isLcdMode());
    }
}

TEST_F(ComingAndGoingLcd, AButtonHeldThroughARetakeIsNoNewPressOnTheNewConnection) {
    // On the statistics page a new OK press would toggle quiet mode.
    struct Case {
        const char* what;
        bool resume;  // else the displays come back after a long dark period
    };
    for (const Case& c : {Case{"a resume", true}, Case{"a long dark period", false}}) {
        SCOPED_TRACE(c.what);
        start();
        lcd.set(true, true, 0, okCode);
        for (int i = 0; i < 3; ++i) frame();
        ASSERT_EQ(main->seen.front().ok, 1) << "the first press counts";
        if (c.resume) {
            broadcast(PBT_APMRESUMEAUTOMATIC);
        } else {
            displays(0);
            frame();
            clock.advance(61'000);
            displays(1);
        }
        size_t before = main->seen.size();
        for (int i = 0; i < 5; ++i) frame();
        ASSERT_EQ(lcd.counts().inits, 2) << "taken anew";
        ASSERT_EQ(main->seen.size(), before + 5);
        for (size_t i = before; i < main->seen.size(); ++i) {
            EXPECT_EQ(main->seen[i].ok, 0) << "frame " << i - before << " after the re-take";
            EXPECT_EQ(main->seen[i].okHeld, 1) << "frame " << i - before;
        }
    }
}

TEST_F(ComingAndGoingLcd, AResumeHeardWithoutTheLcdLeavesTheLcdTakenLaterAlone) {
    // In preview mode the next try opens the LCD anew anyway: the resume must
    // not wait there and close the connection that try made.
    struct Case {
        const char* what;
        bool startedWithLcd;  // then lost, else preview mode from the start
    };
    for (const Case& c : {Case{"preview mode from the start", false}, Case{"after a loss", true}}) {
        SCOPED_TRACE(c.what);
        start(c.startedWithLcd);
        if (c.startedWithLcd) {
            lcd.set(false, false);
            framesUntil(false, 1000);
        }
        ASSERT_FALSE(app->isLcdMode());
        frame();
        broadcast(PBT_APMSUSPEND);
        broadcast(PBT_APMRESUMEAUTOMATIC);
        frame();
        lcd.set(true, true);
        framesUntil(true, Tiravo::PreviewOutput::tryIntervalMs + 66);
        ASSERT_TRUE(app->isLcdMode());
        StandinCounts taken = lcd.counts();
        for (int i = 0; i < 30; ++i) frame();
        EXPECT_EQ(lcd.counts().inits, taken.inits) << "no LCD opening after the one that took it";
        EXPECT_EQ(lcd.counts().shutdowns, taken.shutdowns);
        EXPECT_TRUE(app->isLcdMode());
    }
}

TEST_F(ComingAndGoingLcd, ASessionSwitchedAwayFromRestsAsTheDarkOneDoes) {
    frame();
    session(WTS_CONSOLE_DISCONNECT, 1);  // about another session
    frame();
    EXPECT_FALSE(app->isDark());

    session(WTS_CONSOLE_DISCONNECT);
    for (int i = 0; i < 10; ++i) frame();
    EXPECT_TRUE(app->isDark());
    EXPECT_EQ(main->updates, 2) << "no page ran, so nothing was collected";
    for (int i = 0; i < 3; ++i) EXPECT_EQ(lcd.counts().lastPixel[i], 0) << "black";
    // The displays coming and going meanwhile change nothing.
    displays(0);
    frame();
    displays(1);
    frame();
    EXPECT_TRUE(app->isDark());
    EXPECT_EQ(app->displaysBack, 0);

    session(WTS_CONSOLE_CONNECT);
    frame();
    EXPECT_FALSE(app->isDark());
    EXPECT_EQ(main->updates, 3);
    EXPECT_EQ(app->displaysBack, 1);
    EXPECT_EQ(lcd.counts().lastPixel[0], 255);
}

TEST_F(ComingAndGoingLcd, StartedWithTheDisplaysOffItIsDarkFromTheFirstFrame) {
    FakeNotifications notifications;
    FakeNotifications::stateAtRegistration = 0;
    start();
    HWND events = app->getEventsWindow();
    frame();
    EXPECT_TRUE(app->isDark());
    EXPECT_EQ(main->updates, 0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(lcd.counts().lastPixel[i], 0) << "black";

    // What the events window asked Windows for.
    EXPECT_EQ(FakeNotifications::power.window, events);
    EXPECT_TRUE(IsEqualGUID(FakeNotifications::power.setting, testsupport::consoleDisplayStateGuid));
    EXPECT_EQ(FakeNotifications::power.flags, static_cast<DWORD>(DEVICE_NOTIFY_WINDOW_HANDLE));
    EXPECT_EQ(FakeNotifications::suspendResume.window, events);
    EXPECT_EQ(FakeNotifications::suspendResume.flags, static_cast<DWORD>(DEVICE_NOTIFY_WINDOW_HANDLE));
    EXPECT_EQ(FakeNotifications::sessions.window, events);
    EXPECT_EQ(FakeNotifications::sessions.flags, static_cast<DWORD>(NOTIFY_FOR_THIS_SESSION));
    app.reset();
    EXPECT_TRUE(FakeNotifications::power.given);
    EXPECT_TRUE(FakeNotifications::suspendResume.given);
    EXPECT_TRUE(FakeNotifications::sessions.given);
}

TEST_F(ComingAndGoingLcd, ARefusedSessionRegistrationIsTriedAgainUntilWindowsGivesIt) {
    // Windows refuses it before the session services are up, early at log-on.
    struct Case {
        const char* what;
        int refusals;  // -1: every try
        bool saidInTheLog;
    };
    const Case cases[] = {
        {"given at once", 0, false},
        {"given at the fourth try", 3, false},
        {"given after 80 s", 40, true},
        {"never given", -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeNotifications notifications;
        FakeNotifications::sessionRefusals = c.refusals;
        start();
        const int64_t started = clock.now;
        HWND events = app->getEventsWindow();
        // Ten seconds of frames, then five minutes a frame a second.
        for (int i = 0; i < 150; ++i) frame();
        while (clock.now - started < 300'000) {
            clock.advance(1000 - 66);
            frame();
        }
        const std::vector<int64_t>& tries = FakeNotifications::sessionTries;
        ASSERT_FALSE(tries.empty());
        EXPECT_EQ(tries.front(), started) << "the first at the start";
        if (c.refusals >= 0) {
            EXPECT_EQ(tries.size(), static_cast<size_t>(c.refusals) + 1) << "none after the one given";
        } else {
            EXPECT_LE(clock.now - tries.back(), Tiravo::SystemEvents::sessionRetryMs + 1000) << "on till the end";
        }
        for (size_t i = 1; i < tries.size(); ++i) {
            EXPECT_GE(tries[i] - tries[i - 1], Tiravo::SystemEvents::sessionRetryMs) << i;
            EXPECT_LE(tries[i] - tries[i - 1], Tiravo::SystemEvents::sessionRetryMs + 1000) << i;
        }
        const auto& logged = FakeNotifications::logged;
        ASSERT_EQ(logged.size(), c.saidInTheLog ? 1u : 0u) << "once at most";
        if (c.saidInTheLog) {
            EXPECT_GE(logged[0].first - started, Tiravo::SystemEvents::sessionNoticeMs);
            EXPECT_LE(logged[0].first - started, Tiravo::SystemEvents::sessionNoticeMs + 3000);
            EXPECT_NE(logged[0].second.find(L"error 1702"), std::wstring::npos) << "Windows' reason";
        }
        const bool given = c.refusals >= 0;
        EXPECT_EQ(FakeNotifications::sessions.window, given ? events : nullptr);
        if (given) {
            EXPECT_EQ(FakeNotifications::sessions.flags, static_cast<DWORD>(NOTIFY_FOR_THIS_SESSION));
        }
        app.reset();
        EXPECT_EQ(FakeNotifications::sessions.given, given) << "given back when given";
    }
}

TEST_F(ComingAndGoingLcd, AUserSwitchBeforeTheSessionRegistrationIsFollowedOnceItIsGiven) {
    FakeNotifications notifications;
    FakeNotifications::sessionRefusals = 2;
    start();
    frame();
    // Another user takes the console while Windows still refuses to tell.
    FakeNotifications::console = FakeNotifications::ourSession() + 1;
    frame();
    EXPECT_FALSE(app->isDark()) << "nothing told of it yet";
    for (int i = 0; i < 70 && !app->isDark(); ++i) frame();  // 4.6 s
    EXPECT_TRUE(app->isDark()) << "the console asked when the registration was given";
    EXPECT_EQ(FakeNotifications::sessionTries.size(), 3u);
    int updates = main->updates;
    for (int i = 0; i < 10; ++i) frame();
    EXPECT_EQ(main->updates, updates) << "the pages rest";

    // The user comes back, as the notification now given tells.
    FakeNotifications::console = FakeNotifications::ourSession();
    session(WTS_CONSOLE_CONNECT);
    frame();
    EXPECT_FALSE(app->isDark());
    EXPECT_EQ(app->displaysBack, 1);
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
    framesUntil(true, Tiravo::PreviewOutput::tryIntervalMs + 66);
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

TEST(LcdWithoutTheConnectionQuery, StaysOnTheLcdForAsLongAsItTakesThePictures) {
    testsupport::LcdRegistration registration;
    registration.useLibrary(testsupport::binFile(L"LcdInitOnly.dll"));
    FakeShell shell;
    FakeClock clock;
    WatchingApp app;
    ASSERT_TRUE(app.isLcdMode());
    app.setMainPage(new WhitePage(L"main", &app));
    for (int i = 0; i < 60; ++i) {  // 4 s
        ASSERT_TRUE(app.runFrame());
        clock.advance(66);
    }
    EXPECT_TRUE(app.isLcdMode());
    EXPECT_EQ(app.getWindow(), nullptr);
    EXPECT_TRUE(shell.shown.empty()) << "no tray icon";
}
