// The mono LCD: its pages and buttons in the frame loop, and its connection
// beside the colour LCD's over an SDK stand-in the test steers.
#include "App.h"
#include "ControlledLcd.h"
#include "FakeClock.h"
#include "FakeShell.h"
#include "MonoPage.h"
#include "Page.h"
#include "TestSupport.h"
#include "Transition.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using testsupport::LcdRegistration;

namespace {

// Overrides onMenuCommand to record each id instead of acting on it, so a test can compare the
// whole list of commands its button presses produced.
class MonoTestApp : public Tiravo::App {
public:
    MonoTestApp() : App(GetModuleHandleW(nullptr), L"Test", MAKEINTRESOURCEW(300), 66) {}
    void onMenuCommand(int32_t id) override { commands.push_back(id); }
    std::vector<int32_t> commands;
};

// A colour page that draws nothing new after its first frame.
class StillPage : public Tiravo::Page {
public:
    StillPage(Tiravo::App* app, std::wstring name = L"still") : Page(std::move(name), app) { countChanges(); }
    void loadResources(Tiravo::Canvas*) override {}
    bool update(bool, const Tiravo::ButtonState*) override { return true; }
    void draw(Tiravo::Canvas*, const Tiravo::ButtonState*) override {
        // After the first frame draw returns without calling surfaceChanged(), so later frames
        // report no change and the blue stays on the surface as it was.
        if (painted) return;
        graphics->Clear(Gdiplus::Color(255, 0, 0, 255));
        surfaceChanged();
        painted = true;
    }
    bool painted = false;
};

// A colour page that goes to the page named on the up button.
class SwitchingPage : public StillPage {
public:
    // The base name is fixed to "from", while the target is looked up by name at the moment of the
    // press. The target page may therefore be added after this one, as long as it is there before
    // up is pressed.
    SwitchingPage(Tiravo::App* app, std::wstring to) : StillPage(app, L"from"), to(std::move(to)) {}
    bool update(bool isActive, const Tiravo::ButtonState* buttons) override {
        if (isActive && buttons && buttons->up) app->switchPage(app->findPage(to), Tiravo::SlideFromRight);
        return true;
    }
    std::wstring to;
};

// A view page lighting a column of its own, so each page's picture differs;
// with changing, a pixel that blinks every frame.
class ViewPage : public Tiravo::MonoPage {
public:
    // The column is an x position in the picture. Tests read it straight from the top row, so
    // column 10 is byte 10, and pages that are told apart need different columns.
    ViewPage(std::wstring name, Tiravo::App* app, int column) : MonoPage(std::move(name), app), column(column) {
        countChanges();
    }
    bool update(bool, const Tiravo::MonoButtons&) override { return !endNow; }
    void draw(const Tiravo::MonoButtons&) override {
        // Without changing, one drawing is enough, and setting drawn back to false from outside
        // forces the same picture to be drawn afresh.
        if (drawn && !changing) return;
        surface.clear();
        Gdiplus::SolidBrush lit(Gdiplus::Color(255, 255, 255, 255));
        graphics().FillRectangle(&lit, column, 0, 1, Tiravo::MonoHeight);
        // The count goes up only while changing is set, because && stops before ++frames
        // otherwise. Odd counts light the pixel and even ones leave it dark, so two drawings in a
        // row differ.
        if (changing && (++frames % 2)) graphics().FillRectangle(&lit, 159, 42, 1, 1);
        drawn = true;
        surfaceChanged();
    }
    void ok() override { ++oks; }
    void onActivate() override { ++activations; }
    int column;
    bool drawn = false, changing = false, endNow = false;
    int frames = 0, oks = 0, activations = 0;
};

// A menu whose items lead where the test says.
class MenuPage : public Tiravo::MonoPage {
public:
    // The leads decide both how many items the menu has and what each one does, so an item's index
    // in a test is its place in this list.
    MenuPage(std::wstring name, Tiravo::App* app, std::vector<Tiravo::MonoChoice> leads)
        : MonoPage(std::move(name), app), leads(std::move(leads)) {
        countChanges();
    }
    bool isMenu() const override { return true; }
    std::vector<std::wstring> menuItems() const override {
        // One text for each lead keeps the item count and the indexes choose() accepts in step.
        // The texts are alike because the tests go by index, not by wording.
        return std::vector<std::wstring>(leads.size(), L"item");
    }
    Tiravo::MonoChoice choose(int index) override {
        // Recorded before the result is handed back, so a choice that ends the program can still
        // be seen in chosen afterwards.
        chosen.push_back(index);
        return leads[index];
    }
    bool update(bool, const Tiravo::MonoButtons&) override { return true; }
    void draw(const Tiravo::MonoButtons&) override {
        // The selected item is all this picture depends on, so it is drawn again only when the
        // selection moves.
        if (drawnIndex == selectedIndex()) return;
        drawnIndex = selectedIndex();
        surface.clear();
        Gdiplus::SolidBrush lit(Gdiplus::Color(255, 255, 255, 255));
        // Each item is a bar 8 pixels high: item 0 takes rows 0 to 7, item 3 rows 24 to 31.
        graphics().FillRectangle(&lit, 0, drawnIndex * 8, 100, 8);
        surfaceChanged();
    }
    std::vector<Tiravo::MonoChoice> leads;
    std::vector<int> chosen;
    // No item has index -1, so the first draw is not skipped.
    int drawnIndex = -1;
};

// A negative button gives a state with nothing set, which is how the tests run a frame without a
// press.
Tiravo::MonoButtons press(int button) {
    Tiravo::MonoButtons b{};
    if (button >= 0) b.set(button, true, true);
    return b;
}

// Lights a row across the bottom where a label would be.
int painted = 0;
void paintLabels(Tiravo::MonoSurface& target, const Tiravo::MonoLabels& labels) {
    // The painter is handed over as a plain function and can hold no state of its own, so it
    // counts in a variable of the namespace. A test that reads the count sets it to 0 first.
    ++painted;
    EXPECT_EQ(labels.size(), 4u);
    Gdiplus::SolidBrush lit(Gdiplus::Color(255, 255, 255, 255));
    target.graphics().FillRectangle(&lit, 0, 42, 160, 1);
}

// The mono pages in preview mode, their buttons handed in.
class MonoPages : public testing::Test {
protected:
    MonoPages() {
        // The members are built before this body runs, so app already exists, but it has no page
        // yet and has run no frame when the registration is taken away.
        lcd.remove();
        app.setMainPage(new StillPage(&app));
        first = new ViewPage(L"first", &app, 10);
        second = new ViewPage(L"second", &app, 20);
        third = new ViewPage(L"third", &app, 30);
        // The cases rely on this order: item 0 opens devices, 1 runs the command, 2 stays and 3
        // exits. Adding or moving an item shifts the presses they need.
        options = new MenuPage(L"options", &app,
                               {Tiravo::MonoChoice::open(L"devices"), Tiravo::MonoChoice::run(Tiravo::CommandAbout),
                                Tiravo::MonoChoice::stay(), Tiravo::MonoChoice::exit()});
        // Two items, so that a test can move the selection before going back. Either one leads
        // back to the menu below.
        devices = new MenuPage(L"devices", &app, {Tiravo::MonoChoice::back(), Tiravo::MonoChoice::back()});
        // Views and menus are mixed on purpose: stepping from first to second has to pass over
        // options, and from second to third over devices. options comes before devices, which
        // makes it the menu the menu button opens.
        app.addMonoPage(first);
        app.addMonoPage(options);
        app.addMonoPage(second);
        app.addMonoPage(devices);
        app.addMonoPage(third);
    }
    // Presses the buttons, one a frame with a frame between; false when a
    // frame ended the program.
    bool presses(const std::vector<int>& buttons) {
        for (int button : buttons) {
            if (!frame(button)) return false;
            if (!frame(-1)) return false;
        }
        return true;
    }
    bool frame(int button) {
        Tiravo::MonoButtons b = press(button);
        // The state handed in stands for the mono buttons, and the null pointer means none for the
        // colour page. The clock moves on after the frame, so a press and the frame that follows
        // it are 66 ms apart.
        bool running = app.runFrame(nullptr, &b);
        clock.advance(66);
        return running;
    }
    std::wstring where() const {
        Tiravo::MonoPage* page = app.getActiveMonoPage();
        std::wstring at = page->getName();
        // Menus carry their selection, as in "options:3", while a view gives its bare name, as in
        // "second".
        if (page->isMenu()) at += L":" + std::to_wstring(page->selectedIndex());
        return at;
    }

    // Declared before app, so the registration and the clock are in place when app is built and
    // outlast it when the members are destroyed in reverse order.
    LcdRegistration lcd;
    FakeClock clock;
    MonoTestApp app;
    ViewPage *first, *second, *third;
    MenuPage *options, *devices;
};

constexpr int Prev = Tiravo::MonoPrevious, Next = Tiravo::MonoNext, Ok = Tiravo::MonoOk, Menu = Tiravo::MonoMenu;

}  // namespace

TEST_F(MonoPages, TheButtonsWalkTheViewPagesAndTheMenus) {
    struct Case {
        const char* what;
        std::vector<int> buttons;
        std::wstring at;
    };
    const Case cases[] = {
        {"nothing pressed", {}, L"first"},
        {"next, in the order registered, menus left out", {Next}, L"second"},
        {"next from the last view goes round", {Next, Next, Next}, L"first"},
        {"previous from the first goes round", {Prev}, L"third"},
        {"menu opens the first menu at its first item", {Next, Menu}, L"options:0"},
        {"up from the first item is the last", {Menu, Prev}, L"options:3"},
        {"down from the last item is the first", {Menu, Prev, Next}, L"options:0"},
        {"back from the menu to the view it came from", {Next, Menu, Next, Menu}, L"second"},
        {"a choice opens a menu above", {Menu, Ok}, L"devices:0"},
        {"back from it to the menu below", {Menu, Ok, Next, Menu}, L"options:0"},
        {"a choice that goes back", {Menu, Ok, Ok}, L"options:0"},
        {"stay keeps the menu and its selection", {Menu, Next, Next, Ok}, L"options:2"},
        {"a command goes back to the view", {Next, Menu, Next, Ok}, L"second"},
    };
    // The cases share one app, so each must be able to start from what the last one left. After
    // the case ending at "options:2" the menu has to reopen at item 0: otherwise the next case's
    // single Next would reach item 3, exit, and fail presses().
    for (const Case& c : cases) {
        // A fresh start: back to the first view.
        while (app.getActiveMonoPage()->isMenu()) ASSERT_TRUE(presses({Menu}));
        while (app.getActiveMonoPage() != first) ASSERT_TRUE(presses({Next}));
        ASSERT_TRUE(presses(c.buttons)) << c.what;
        EXPECT_EQ(where(), c.at) << c.what;
    }
    // One case out of the table picks item 1, so a single entry also proves that no other case ran
    // a command.
    EXPECT_EQ(app.commands, std::vector<int32_t>{Tiravo::CommandAbout});
    // Every Ok in the table is pressed with a menu open, so none of them may reach the view
    // underneath.
    EXPECT_EQ(first->oks, 0);
}

TEST_F(MonoPages, ButtonsPressedTogetherActAsTheLeftmostAlone) {
    Tiravo::MonoButtons both;
    // Set by hand because frame() takes one button. Had Menu acted as well, where() would give
    // "options:0".
    both.set(Next, true, true);
    both.set(Menu, true, true);
    ASSERT_TRUE(app.runFrame(nullptr, &both));
    EXPECT_EQ(where(), L"second") << "the next view, no menu over it";
}

TEST_F(MonoPages, OkOnAViewIsThePagesAndExitAppletEndsTheProgramAfterTheFrame) {
    ASSERT_TRUE(presses({Next, Ok, Ok}));
    EXPECT_EQ(second->oks, 2);
    EXPECT_EQ(first->oks, 0);
    // Exit Applet is the last item: up from the first.
    ASSERT_TRUE(presses({Menu, Prev}));
    EXPECT_FALSE(frame(Ok));
    EXPECT_EQ(options->chosen, std::vector<int>{3});
    // A page's false update ends it too.
    ASSERT_TRUE(frame(-1));
    second->endNow = true;
    EXPECT_FALSE(frame(-1));
}

TEST_F(MonoPages, APictureThatDidNotChangeKeepsItsVersion) {
    ASSERT_TRUE(frame(-1));
    uint64_t version = app.getMonoPictureVersion();
    const BYTE* picture = app.getMonoPicture();
    // One byte a pixel, 255 lit and 0 dark, row after row of 160: the pixel at x, y is byte y *
    // 160 + x.
    EXPECT_EQ(picture[10], 255) << "the first page's column, top row";
    EXPECT_EQ(picture[11], 0);
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(frame(-1));
    EXPECT_EQ(app.getMonoPictureVersion(), version);

    // A page redrawn to the same picture makes no new version either.
    first->drawn = false;
    ASSERT_TRUE(frame(-1));
    // draw() did call surfaceChanged() this time, so the version has to follow the pixels and not
    // the call.
    EXPECT_EQ(app.getMonoPictureVersion(), version);

    ASSERT_TRUE(frame(Next));
    EXPECT_GT(app.getMonoPictureVersion(), version);
    EXPECT_EQ(app.getMonoPicture()[20], 255);
    EXPECT_EQ(app.getMonoPicture()[10], 0);
}

TEST_F(MonoPages, APressShowsTheLabelsForASecond) {
    app.setMonoLabelPainter(&paintLabels);
    painted = 0;
    ASSERT_TRUE(frame(-1));
    EXPECT_EQ(painted, 0) << "no press yet";
    // Byte 42 * 160 is the left end of row 42. The page lights only column 10, so nothing but the
    // labels can light this one.
    EXPECT_EQ(app.getMonoPicture()[42 * 160], 0);
    ASSERT_TRUE(frame(Ok));
    EXPECT_EQ(app.getMonoPicture()[42 * 160], 255) << "the labels over the page";
    uint64_t labelled = app.getMonoPictureVersion();
    // 66 ms a frame: shown through 990 ms, gone at 1056.
    for (int i = 0; i < 15; ++i) ASSERT_TRUE(frame(-1));
    EXPECT_EQ(app.getMonoPictureVersion(), labelled) << "the labelled picture stands and is not made again";
    EXPECT_EQ(painted, 1);
    ASSERT_TRUE(frame(-1));
    EXPECT_EQ(app.getMonoPicture()[42 * 160], 0) << "gone after a second";
    EXPECT_GT(app.getMonoPictureVersion(), labelled);
}

namespace {

// Both LCDs over the stand-in.
class BothLcds : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(lcd.ok() && lcd.monoOk());
        lcd.reset();
    }
    void start(bool colour, bool mono) {
        // Presence is set before the app is built, so the app meets the LCDs in the asked state
        // from its start.
        lcd.set(true, colour);
        lcd.setMono(mono);
        app = std::make_unique<MonoTestApp>();
        app->setMainPage(new StillPage(app.get()));
        page = new ViewPage(L"figures", app.get(), 10);
        app->addMonoPage(page);
        app->addMonoPage(new ViewPage(L"second", app.get(), 20));
    }
    void TearDown() override { app.reset(); }
    void frame() {
        ASSERT_TRUE(app->runFrame());
        clock.advance(66);
    }
    // Frames until the mono LCD's presence is as asked, at most the time; how long it took.
    int64_t framesUntilMono(bool there, int64_t limitMs) {
        int64_t start = clock.now;
        while (app->hasMonoLcd() != there && clock.now - start <= limitMs) frame();
        // Time passes in steps of 66 ms, and a wait that fails returns more than the limit: with
        // 5000 it gives 5016. A caller's check against a smaller bound then fails as it should.
        return clock.now - start;
    }

    FakeShell shell;
    FakeClock clock;
    ControlledLcd lcd;
    // A pointer, since start() must set the LCDs before the app is built.
    std::unique_ptr<MonoTestApp> app;
    ViewPage* page = nullptr;
};

}  // namespace

TEST_F(BothLcds, AMonoKeyboardAloneTakesItsPicturesWithoutAPreviewWindow) {
    start(false, true);
    EXPECT_TRUE(app->hasMonoLcd());
    EXPECT_FALSE(app->isLcdMode()) << "no colour LCD";
    EXPECT_EQ(app->getWindow(), nullptr) << "no preview window beside an LCD";
    for (int i = 0; i < 30; ++i) frame();
    EXPECT_EQ(lcd.counts().pictures, 0);
    EXPECT_EQ(lcd.counts().updates, 30);
    EXPECT_EQ(lcd.monoCounts().pictures, 1) << "an unchanged picture is not sent again";
    EXPECT_EQ(lcd.lastMonoPicture()[10], 255);
    EXPECT_TRUE(shell.shown.empty()) << "no tray icon";
}

TEST_F(BothLcds, WithTheColourLcdAloneTheMonoPagesRestAndNoMonoPictureGoes) {
    start(true, false);
    EXPECT_TRUE(app->isLcdMode());
    for (int i = 0; i < 30; ++i) frame();
    // The page drew once, yet a colour picture goes out each frame. The mono side sends only on a
    // change.
    EXPECT_EQ(lcd.counts().pictures, 30);
    EXPECT_EQ(lcd.monoCounts().pictures, 0);
    EXPECT_FALSE(page->drawn);
}

TEST_F(BothLcds, EachLcdGoesAndComesBackWhileTheOtherStays) {
    start(true, true);
    // Button 2 pressed and held: the next page, once.
    lcd.setMono(true, 0, 0x0002);
    for (int i = 0; i < 5; ++i) frame();
    ASSERT_EQ(app->getActiveMonoPage()->getName(), L"second");
    // The mono keyboard pulled: noticed within a second, the colour LCD on.
    lcd.setMono(false, 0, 0x0002);
    // The 5000 only keeps the loop from running on for ever. The bound being tested is the 1000.
    EXPECT_LE(framesUntilMono(false, 5000), 1000);
    LONG colourBefore = lcd.counts().pictures;
    for (int i = 0; i < 10; ++i) frame();
    EXPECT_EQ(lcd.counts().pictures, colourBefore + 10);
    EXPECT_TRUE(app->isLcdMode());
    // Plugged in again, the button still held: back within a second, the
    // picture sent again though it did not change, the button no new press.
    LONG monoBefore = lcd.monoCounts().pictures;
    lcd.setMono(true, 0, 0x0002);
    EXPECT_LE(framesUntilMono(true, 5000), 1000);
    frame();
    EXPECT_EQ(lcd.monoCounts().pictures, monoBefore + 1);
    // There are two view pages, so one new press here would have gone round to "figures".
    EXPECT_EQ(app->getActiveMonoPage()->getName(), L"second") << "held through: no press";
    // Losing one LCD leaves the session open for the other, so there is no shutdown and no second
    // init.
    EXPECT_EQ(lcd.counts().shutdowns, 0);
    EXPECT_EQ(lcd.counts().inits, 1);

    // The colour keyboard pulled: the mono LCD goes on, no preview window.
    lcd.setMono(true);
    lcd.set(true, false);
    // Timed by a loop of its own, as framesUntilMono() watches only the mono LCD.
    int64_t start = clock.now;
    while (app->isLcdMode() && clock.now - start <= 5000) frame();
    EXPECT_LE(clock.now - start, 1000);
    EXPECT_TRUE(app->hasMonoLcd());
    EXPECT_EQ(app->getWindow(), nullptr);
    LONG colourAway = lcd.counts().pictures;
    for (int i = 0; i < 10; ++i) frame();
    EXPECT_EQ(lcd.counts().pictures, colourAway) << "nothing to a colour LCD that is away";
    lcd.set(true, true);
    start = clock.now;
    while (!app->isLcdMode() && clock.now - start <= 5000) frame();
    EXPECT_LE(clock.now - start, 1000);
    EXPECT_EQ(lcd.counts().inits, 1) << "one session all along";
}

TEST_F(BothLcds, AMonoPressInTheFrameOfAColourPageSwitchStillActs) {
    start(true, true);
    auto* from = new SwitchingPage(app.get(), L"to");
    app->addPage(from, false);
    app->addPage(new StillPage(app.get(), L"to"), false);
    app->switchPage(from, Tiravo::SlideFromRight);
    // 20 frames are 1320 ms, time for the slide to end, since SwitchingPage answers the up button
    // only while it is active.
    for (int i = 0; i < 20; ++i) frame();
    // Up on the colour keyboard and button 2 on the mono one, in one frame.
    lcd.set(true, true, 0, 0x1000);
    lcd.setMono(true, 0, 0x0002);
    frame();
    EXPECT_EQ(app->getActivePage()->getName(), L"to");
    EXPECT_EQ(app->getActiveMonoPage()->getName(), L"second") << "the switch's poll left the mono press";
}

TEST_F(BothLcds, ThreeRefusedMonoPicturesSendOnlyTheMonoLcdAway) {
    start(true, true);
    // An unchanged picture is not sent and so could not be refused. With changing set, the three
    // frames below make three attempts.
    page->changing = true;  // a picture every frame
    frame();
    lcd.setMono(true, 3);
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_FALSE(app->hasMonoLcd());
    EXPECT_TRUE(app->isLcdMode());
    // The SDK still says it is there: back at the next check.
    EXPECT_LE(framesUntilMono(true, 2000), 600);
}

TEST_F(BothLcds, WhenNeitherIsLeftThePreviewWindowComesAndBothReturnTogether) {
    start(true, true);
    // Button 2 pressed and held through it all: the next page, once.
    lcd.setMono(true, 0, 0x0002);
    for (int i = 0; i < 3; ++i) frame();
    lcd.set(true, false);
    lcd.setMono(false, 0, 0x0002);
    int64_t start = clock.now;
    while (app->getWindow() == nullptr && clock.now - start <= 5000) frame();
    EXPECT_LE(clock.now - start, 1000);
    EXPECT_FALSE(app->hasMonoLcd());
    EXPECT_FALSE(app->isLcdMode());
    // Here the session does close, because no LCD is left to hold it open.
    EXPECT_EQ(lcd.counts().shutdowns, 1);
    // The software back with both: taken at the next try, 2 s after the loss.
    lcd.set(true, true);
    lcd.setMono(true, 0, 0x0002);
    LONG monoBefore = lcd.monoCounts().pictures;
    start = clock.now;
    while (!app->hasMonoLcd() && clock.now - start <= 5000) frame();
    // 2 s plus some room for the frame step: 31 frames come to 2046 ms, within the bound, and 32
    // to 2112, beyond it.
    EXPECT_LE(clock.now - start, 2100);
    EXPECT_TRUE(app->isLcdMode());
    frame();
    EXPECT_EQ(lcd.monoCounts().pictures, monoBefore + 1);
    EXPECT_EQ(app->getActiveMonoPage()->getName(), L"second") << "held through: no press on the new session";
}

TEST_F(BothLcds, WhileTheDisplaysAreOffTheMonoLcdIsBlackOnceAndItsPagesRest) {
    start(true, true);
    page->changing = true;
    for (int i = 0; i < 3; ++i) frame();
    // frames grows with each drawing while changing is set, so an unmoved count later shows that
    // draw() did not run.
    int drawnBefore = page->frames;
    auto displays = [&](DWORD state) {
        testsupport::PowerSettingRecord record = testsupport::displayStateRecord(state);
        // SendMessageW returns only after the window has handled the message, so the local record
        // lives long enough and the next frame already sees the new state.
        SendMessageW(app->getEventsWindow(), WM_POWERBROADCAST, PBT_POWERSETTINGCHANGE,
                     reinterpret_cast<LPARAM>(&record.setting));
    };
    displays(0);
    LONG monoBefore = lcd.monoCounts().pictures;
    for (int i = 0; i < 10; ++i) frame();
    ASSERT_TRUE(app->isDark());
    EXPECT_EQ(lcd.monoCounts().pictures, monoBefore + 1) << "black, once";
    EXPECT_EQ(lcd.lastMonoPicture(), std::vector<BYTE>(Tiravo::MonoPixelBytes, 0));
    EXPECT_EQ(page->frames, drawnBefore) << "the mono pages rest";
    displays(1);
    // A single frame must be enough to bring the page back, with no wait for a later check.
    frame();
    EXPECT_FALSE(app->isDark());
    EXPECT_EQ(lcd.monoCounts().pictures, monoBefore + 2) << "the page again at once";
    EXPECT_EQ(lcd.lastMonoPicture()[10], 255);
}

TEST_F(BothLcds, WithTheMonoLcdAloneMessagesAreTakenFourTimesASecondAsWithTheColourOne) {
    start(false, true);
    frame();
    // Posted after a frame took the messages: it waits for the next quarter second.
    PostThreadMessageW(GetCurrentThreadId(), WM_APP + 7, 0, 0);
    MSG msg;
    int64_t waited = 0;
    // PM_NOREMOVE looks without taking, so the message can leave the queue only through the app's
    // own frame. The limit of 1000 ends the loop if it never does.
    while (PeekMessageW(&msg, nullptr, WM_APP + 7, WM_APP + 7, PM_NOREMOVE) && waited < 1000) {
        frame();
        waited += 66;
    }
    // Frames run 66, 132, 198 and 264 ms after the first, and the fourth is the first past 250, so
    // waited comes to 264. Taking messages every frame would give 66.
    EXPECT_GE(waited, 200) << "not every frame: no window to paint";
    EXPECT_LE(waited, 250 + 66);
}
