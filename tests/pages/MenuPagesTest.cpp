// The audio device page and the options page of the real application,
// reached with the LCD buttons as a user reaches them.
#include "AudioDevicePage.h"
#include "Canvas.h"
#include "MainPage.h"
#include "MenuDrawing.h"
#include "OptionsPage.h"
#include "PageFixture.h"
#include "Reference.h"
#include "Transition.h"

#include <memory>
#include <optional>
#include <string>

using Tiravo::ButtonState;

namespace {

// At alpha 200 of 255 the fill covers about 78 percent, so over black each 0x80 channel comes out
// near 100; the background still shows through, and rowFill has to blend before it can compare.
constexpr uint32_t tealFill = 0x008080;  // alpha 200
constexpr uint32_t cursorFill = 0x80FFFF;  // alpha 50

// Each test fills the fake audio first, then calls open(), which starts the application and
// presses menu on the main page so that the device page becomes active. From there a test presses
// buttons, one frame per press, and reads back the active page, the selected index and the pixels.
// The fake audio outlives a restarted application, while the page pointers belong to one run.
class MenuPages : public PageFixture {
public:
    // What a row shows at x 300, right of any name: teal, light cyan or the background.
    enum class Fill { None, Teal, Cursor };

protected:
    // Leaves the device page active but not yet drawn, because the last frame drawn is the main
    // page's. A test that wants the device page's pixels must draw it first, through shown() or
    // press(). Outputs the first visit should list have to be added before this call.
    void open() {
        start();
        main = app->getMainPage();
        devices = static_cast<AudioDevicePage*>(app->findPage(L"Active Audio Device"));
        options = static_cast<OptionsPage*>(app->findPage(L"options"));
        std::unique_ptr<Gdiplus::Bitmap> image(
            Gdiplus::Bitmap::FromResource(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(304)));
        background = std::make_unique<Pixels>(image.get());
        press(main, &ButtonState::menu);
    }
    // Draws one frame with a single button down, so a test reads the effect from that same frame
    // with surface() and needs no extra draw.
    void press(Tiravo::Page* page, uint8_t ButtonState::*button) { drawPage(page, pressed(button)); }
    // Draws a frame without any button before reading, so looking at the page cannot move the
    // cursor or leave the page.
    Pixels shown(Tiravo::Page* page) {
        drawPage(page, noButtons());
        return surface(page);
    }
    // defaultIndex counts within the whole output list, including entries pushed earlier: with one
    // device already there, addOutputs(1, 1) makes the new {out0} the default.
    void addOutputs(int count, int defaultIndex) {
        for (int i = 0; i < count; ++i) audio.addOutput(L"{out" + std::to_wstring(i) + L"}", {0.5f, 0.5f});
        audio.enumerator->defaultOutput = defaultIndex;
        withSpeakers = false;
    }
    // Samples one pixel four lines below the row's top. Row 0 starts at 36 and the others at 40 +
    // 29 * row, so row 6 is read at 218. Row 7 would be read at 247, below the 240 line picture,
    // so 6 is the highest row to pass.
    Fill rowFill(const Pixels& p, int row) {
        const int y = (row == 0 ? 36 : 40 + 29 * row) + 4;
        uint32_t bg = background->at(300, y);
        uint32_t c = p.at(300, y);
        if (isNear(c, over(bg, tealFill, 200))) return Fill::Teal;
        if (isNear(c, over(bg, cursorFill, 50))) return Fill::Cursor;
        // A colour that is neither fill must equal the background exactly, so an unexpected tint
        // fails the test here instead of passing as None.
        EXPECT_EQ(c, bg) << "row " << row;
        return Fill::None;
    }
    void expectOn(Tiravo::Page* page, int32_t type) {
        EXPECT_EQ(app->getActivePage(), page);
        EXPECT_EQ(app->getTransitionType(), type);
    }

    // These three pointers are borrowed from app. They dangle after app.reset() until open() looks
    // them up again.
    Tiravo::Page* main = nullptr;
    AudioDevicePage* devices = nullptr;
    OptionsPage* options = nullptr;
    std::unique_ptr<Pixels> background;
};

using Fill = MenuPages::Fill;

}  // namespace

TEST_F(MenuPages, TheCursorStartsOnTheDefaultDeviceDrawnTeal) {
    addOutputs(3, 1);
    open();
    expectOn(devices, Tiravo::SlideFromBottom);
    // The list is complete before the page's first frame is drawn. The assertion stops the test
    // here, as the row checks below mean nothing with another count.
    ASSERT_EQ(devices->getDevices().size(), 3u);
    EXPECT_EQ(devices->getSelectedIndex(), 1);
    EXPECT_EQ(devices->getActiveIndex(), 1);

    Pixels p = shown(devices);
    EXPECT_EQ(rowFill(p, 0), Fill::None);
    EXPECT_EQ(rowFill(p, 1), Fill::Teal) << "the cursor on the default shows only teal";
    EXPECT_EQ(rowFill(p, 2), Fill::None);
    EXPECT_EQ(p.rgb(300, 18), 0xFFFFFFu) << "the arrow to the options page";
    EXPECT_TRUE(hasColourIn(p, {100, 8, 220, 30}, 0xFFFFFF, 10)) << "title";
    // Row 2 starts at 98 and row 3 at 127, so this box lies inside row 2, which has no fill here.
    EXPECT_TRUE(hasColourIn(p, {5, 106, 150, 120}, 0xFFFFFF, 10)) << "a name";

    // Moving keeps the teal row and adds the light cyan one; the ends hold.
    press(devices, &ButtonState::down);
    p = surface(devices);
    EXPECT_EQ(devices->getSelectedIndex(), 2);
    EXPECT_EQ(rowFill(p, 1), Fill::Teal);
    EXPECT_EQ(rowFill(p, 2), Fill::Cursor);
    // A second down at index 2, the last of three rows, must not wrap round to 0 or run past the
    // end.
    press(devices, &ButtonState::down);
    EXPECT_EQ(devices->getSelectedIndex(), 2);
    // Three presses from index 2 give 1, 0 and 0 again; the third one tests the upper end.
    for (int i = 0; i < 3; ++i) press(devices, &ButtonState::up);
    EXPECT_EQ(devices->getSelectedIndex(), 0);
    p = surface(devices);
    EXPECT_EQ(rowFill(p, 0), Fill::Cursor);
    EXPECT_EQ(rowFill(p, 1), Fill::Teal);

    // Left does nothing here.
    press(devices, &ButtonState::left);
    EXPECT_EQ(app->getActivePage(), devices);
    EXPECT_EQ(devices->getSelectedIndex(), 0);
}

TEST_F(MenuPages, OkMakesTheChosenDeviceTheDefaultAndReturns) {
    addOutputs(3, 0);
    open();
    press(devices, &ButtonState::down);
    press(devices, &ButtonState::down);
    press(devices, &ButtonState::ok);
    // Exactly one call is expected, so passing over row 1 on the way to row 2 must not set a
    // default.
    ASSERT_EQ(audio.policy->defaultsSet.size(), 1u);
    EXPECT_EQ(audio.policy->defaultsSet[0].first, L"{out2}");
    EXPECT_EQ(audio.policy->defaultsSet[0].second, eConsole);
    expectOn(main, Tiravo::SlideFromTop);

    // The next visit lists afresh and starts on the new default.
    press(main, &ButtonState::menu);
    EXPECT_EQ(devices->getActiveIndex(), 2);
    EXPECT_EQ(devices->getSelectedIndex(), 2);
}

TEST_F(MenuPages, MenuAndCancelReturnWithoutChangingTheDefault) {
    addOutputs(2, 0);
    for (auto button : {&ButtonState::menu, &ButtonState::cancel}) {
        // The second round gets a new application but the same fake audio, so the two outputs are
        // added only once and the final check covers the calls of both rounds.
        app.reset();
        open();
        press(devices, &ButtonState::down);
        press(devices, button);
        expectOn(main, Tiravo::SlideFromTop);
        EXPECT_TRUE(audio.policy->defaultsSet.empty());
    }
}

TEST_F(MenuPages, AnEmptyListOrAMissingRowChangesNothing) {
    withSpeakers = false;
    open();
    EXPECT_TRUE(devices->getDevices().empty());
    Pixels empty = shown(devices);
    // Seven rows are all that have a sample point on the picture.
    for (int row = 0; row < 7; ++row) EXPECT_EQ(rowFill(empty, row), Fill::None) << row;
    EXPECT_TRUE(hasColourIn(empty, {100, 8, 220, 30}, 0xFFFFFF, 10)) << "the title still shows";
    EXPECT_FALSE(hasColourIn(empty, {5, 36, 250, 239}, 0xFFFFFF, 10)) << "no row text";
    // With no rows there is no last index to stop at, so the cursor has to stay at 0 instead of
    // falling to -1, and the picture must stay the same pixel for pixel.
    press(devices, &ButtonState::down);
    press(devices, &ButtonState::up);
    EXPECT_EQ(devices->getSelectedIndex(), 0);
    EXPECT_EQ(surface(devices), empty);
    press(devices, &ButtonState::ok);
    EXPECT_TRUE(audio.policy->defaultsSet.empty());
    expectOn(main, Tiravo::SlideFromTop);

    // An endpoint that cannot be fetched is no row: the teal row is still
    // the default's, and OK on it names the default.
    addOutputs(3, 2);
    // With {out0} gone the rows are {out1} and {out2}, so output 2, the default, becomes row 1.
    // Taking the output index as the row index would mark a row that does not exist.
    audio.enumerator->outputs[0]->unfetchable = true;
    press(main, &ButtonState::menu);
    ASSERT_EQ(devices->getDevices().size(), 2u);
    EXPECT_EQ(devices->getActiveIndex(), 1);
    Pixels missing = shown(devices);
    EXPECT_EQ(rowFill(missing, 0), Fill::None);
    EXPECT_EQ(rowFill(missing, 1), Fill::Teal);
    EXPECT_EQ(rowFill(missing, 2), Fill::None);
    press(devices, &ButtonState::ok);
    ASSERT_EQ(audio.policy->defaultsSet.size(), 1u);
    EXPECT_EQ(audio.policy->defaultsSet[0].first, L"{out2}");
}

TEST_F(MenuPages, ADeviceWithoutANameIsListedAndSelectable) {
    // Pushed before addOutputs, so the nameless device is row 0 and {out0}, the default, is row 1.
    // One up therefore reaches it, and OK must identify it by its id since the name is empty.
    audio.enumerator->outputs.push_back(
        fakeaudio::make<fakeaudio::Device>(L"{nameless}", std::nullopt, fakeaudio::volume({0.5f, 0.5f})));
    addOutputs(1, 1);
    open();
    ASSERT_EQ(devices->getDevices().size(), 2u);
    EXPECT_EQ(devices->getDevices()[0].name, L"");
    press(devices, &ButtonState::up);
    press(devices, &ButtonState::ok);
    ASSERT_EQ(audio.policy->defaultsSet.size(), 1u);
    EXPECT_EQ(audio.policy->defaultsSet[0].first, L"{nameless}");
}

TEST_F(MenuPages, RowsPastTheBottomAreReachableButNotShown) {
    addOutputs(9, 0);
    open();
    // Serves as the reference picture without a light cyan row, to be compared once the cursor has
    // moved below the visible area.
    Pixels onTheDefault = shown(devices);  // the cursor hides in the teal row
    for (int i = 0; i < 6; ++i) press(devices, &ButtonState::down);
    // Row 6 starts at 214 and is cut at the bottom edge.
    Pixels p = surface(devices);
    EXPECT_EQ(rowFill(p, 6), Fill::Cursor);
    // The fill must reach the last pixel line, 239; row 7 would start at 243, already off the
    // picture.
    EXPECT_TRUE(isNear(p.at(300, 239), over(background->at(300, 239), cursorFill, 50)));
    // Nothing of rows 7 and 8 can show: the picture is the one with no
    // light cyan row at all.
    for (int row : {7, 8}) {
        press(devices, &ButtonState::down);
        EXPECT_EQ(devices->getSelectedIndex(), row);
        EXPECT_EQ(surface(devices), onTheDefault) << row;
    }
    press(devices, &ButtonState::ok);
    ASSERT_EQ(audio.policy->defaultsSet.size(), 1u);
    EXPECT_EQ(audio.policy->defaultsSet[0].first, L"{out8}");
}

TEST_F(MenuPages, RightLeadsToTheOptionsWithTheCursorOnAbout) {
    addOutputs(1, 0);
    open();
    press(devices, &ButtonState::right);
    expectOn(options, Tiravo::SlideFromRight);
    EXPECT_EQ(options->getSelectedIndex(), 0);
    Pixels p = shown(options);
    EXPECT_EQ(rowFill(p, 0), Fill::Cursor);
    EXPECT_EQ(rowFill(p, 1), Fill::None);
    EXPECT_EQ(p.rgb(18, 18), 0xFFFFFFu) << "the arrow back";

    // Down twice stops on Exit Applet; leaving and coming back resets it.
    for (int i = 0; i < 3; ++i) press(options, &ButtonState::down);
    EXPECT_EQ(options->getSelectedIndex(), 2);
    EXPECT_EQ(rowFill(surface(options), 2), Fill::Cursor);
    press(options, &ButtonState::left);
    expectOn(devices, Tiravo::SlideFromLeft);
    press(devices, &ButtonState::right);
    EXPECT_EQ(options->getSelectedIndex(), 0);
}

// Several buttons held in one frame must lead to one action only, the first in the page's order.
// Each case holds buttons whose effects differ, so the outcome shows which one won.
TEST_F(MenuPages, OptionButtonsInOneFrameFollowTheirOrder) {
    addOutputs(1, 0);
    using Flag = uint8_t ButtonState::*;
    struct Case {
        const char* what;
        std::vector<Flag> buttons;
        int32_t startRow;
        std::string goesTo;  // "" stays
        int32_t row;         // when it stays
    };
    const Flag menu = &ButtonState::menu, cancel = &ButtonState::cancel, left = &ButtonState::left,
               down = &ButtonState::down, up = &ButtonState::up, ok = &ButtonState::ok;
    // In "down before up" the cursor goes from 0 to 1 and stays; if up were handled as well it
    // would end on 0. In "up before ok" it goes from 1 to 0, and OK must not act on either row, as
    // that would leave the page. Cancel and left both lead to the device page, so their order
    // relative to each other is not tested.
    const Case cases[] = {
        {"menu first", {menu, cancel, left, down, up, ok}, 0, "main", 0},
        {"cancel before down", {cancel, down, ok}, 0, "devices", 0},
        {"left before down", {left, down}, 0, "devices", 0},
        {"down before up", {down, up, ok}, 0, "", 1},
        {"up before ok", {up, ok}, 1, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        app.reset();
        open();
        press(devices, &ButtonState::right);
        for (int i = 0; i < c.startRow; ++i) press(options, &ButtonState::down);
        ButtonState b{};
        for (Flag f : c.buttons) b.*f = 1;
        drawPage(options, b);
        if (c.goesTo.empty()) {
            EXPECT_EQ(app->getActivePage(), options);
            EXPECT_EQ(options->getSelectedIndex(), c.row);
        } else {
            EXPECT_EQ(app->getActivePage(), c.goesTo == "main" ? main : static_cast<Tiravo::Page*>(devices));
        }
        // update() returns false once Exit Applet has been chosen, so true shows that OK was not
        // carried out on that row.
        EXPECT_TRUE(options->update(false, nullptr)) << "nothing asked the program to end";
    }
}

TEST_F(MenuPages, AboutShowsTheBoxThenTheMainPageSlidesIn) {
    addOutputs(1, 0);
    open();
    press(devices, &ButtonState::right);
    // Created before the press because the box opens during it; the result is collected
    // afterwards.
    testsupport::BoxWatcher watcher(L"About Pendravine");
    press(options, &ButtonState::ok);
    auto seen = watcher.result();
    ASSERT_TRUE(seen);
    EXPECT_NE(seen->text.find(L"Pendravine shows stats about your CPU, GPU, audio, email count and time! Run Core "
                              L"Temp in the background if you want CPU temps (make it start on boot)."),
              std::wstring::npos);
    expectOn(main, Tiravo::SlideFromTop);
    EXPECT_TRUE(options->update(false, nullptr));
}

TEST_F(MenuPages, SettingsOpensTheDialogThenTheMainPageSlidesIn) {
    addOutputs(1, 0);
    open();
    press(devices, &ButtonState::right);
    // One down from About puts the cursor on row 1, Settings.
    press(options, &ButtonState::down);
    testsupport::BoxWatcher watcher(L"Settings", IDCANCEL);
    press(options, &ButtonState::ok);
    ASSERT_TRUE(watcher.result()) << "the dialog opened and was cancelled";
    expectOn(main, Tiravo::SlideFromTop);
}

TEST_F(MenuPages, ExitAppletEndsTheProgramAtTheNextUpdate) {
    addOutputs(1, 0);
    open();
    press(devices, &ButtonState::right);
    press(options, &ButtonState::down);
    press(options, &ButtonState::down);
    // Having the cursor on Exit Applet is not enough to end the program; only OK does that.
    EXPECT_TRUE(options->update(false, nullptr));
    press(options, &ButtonState::ok);
    expectOn(main, Tiravo::SlideFromTop);
    EXPECT_FALSE(options->update(false, nullptr));
    // Asks again with the other value of the first argument, so the answer depends neither on that
    // flag nor on being asked once.
    EXPECT_FALSE(options->update(true, nullptr)) << "and stays so";
}

// Runs the painter and the reference drawing side by side on two surfaces of their own, through
// the same frames. Neither surface is cleared in between, so each frame depends on all those
// before it.
TEST(MenuPainter, WithoutABackgroundEachPictureIsBlendedOverTheLastAsGdiplusDoes) {
    // A background that failed to load leaves nothing opaque below the rows:
    // their translucent fills and the names' edges blend with what the
    // surface held, frame after frame, as the literal drawing does.
    testsupport::LcdRegistration lcd;
    lcd.remove();
    // Declared before the bitmaps and graphics, so it is destroyed after them.
    Tiravo::Canvas gdiplus;
    auto surface = [] {
        auto bitmap = std::make_unique<Gdiplus::Bitmap>(320, 240, PixelFormat32bppPARGB);
        auto graphics = std::make_unique<Gdiplus::Graphics>(bitmap.get());
        Tiravo::applyRenderingSettings(*graphics);
        // The graphics object is the pair's second member and so is destroyed first, before the
        // bitmap it draws on.
        return std::make_pair(std::move(bitmap), std::move(graphics));
    };
    auto [ours, ourGraphics] = surface();
    auto [theirs, theirGraphics] = surface();
    // One painter serves all frames, so whatever it keeps from one draw to the next is tested too.
    menu::Painter painter(menu::Arrow::Right, L"Active Audio Device");
    struct Frame {
        std::vector<std::wstring> rows;
        int32_t selected, marked;
    };
    // Repeating a frame still changes the picture: a fill of alpha 50 covers about 20 percent
    // after one pass and 35 after two. The shorter lists then leave earlier rows standing, which
    // must match as well.
    const Frame frames[] = {
        {{L"Speakers", L"Headphones", L"Monitor"}, 2, 1},
        {{L"Speakers", L"Headphones", L"Monitor"}, 2, 1},  // the same again
        {{L"Speakers", L"Headphones", L"Monitor"}, 0, 1},
        {{L"Speakers"}, 0, 0},
        {{}, 0, 0},
    };
    int n = 0;
    for (const Frame& f : frames) {
        SCOPED_TRACE(++n);
        EXPECT_TRUE(painter.draw(ours.get(), *ourGraphics, nullptr, f.rows, f.selected, f.marked))
            << "every frame is a new picture";
        reference::drawMenu(*theirGraphics, nullptr, false, L"Active Audio Device", f.rows, f.selected, f.marked);
        Pixels a(ours.get()), b(theirs.get());
        Box d = differences(a, b);
        // Equal pictures give an inverted box, with left greater than right, so this passes only
        // when no pixel differs. It asserts because a difference would carry over into every later
        // frame.
        ASSERT_GT(d.left, d.right) << "first difference from x " << d.left << ", y " << d.top;
    }
}
