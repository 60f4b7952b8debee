// The statistics page of the real application, drawn frame by frame from a
// record the tests set, over the test's own audio system.
#include "SensorSources.h"
#include "SourceHints.h"
#include "Canvas.h"
#include "Graph.h"
#include "MainPage.h"
#include "PageFixture.h"
#include "Transition.h"

#include <shlobj.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using Tiravo::ButtonState;

namespace {

constexpr uint32_t teal = 0x00C8C8;
constexpr uint32_t green = 0x32C864;
constexpr uint32_t yellow = 0xC8C850;
constexpr uint32_t mailBlue = 0x005DAF;

class MainPageTest : public PageFixture {
protected:
    void SetUp() override {
        start();
        page = static_cast<MainPage*>(app->getMainPage());
        // The first update runs one collection cycle; the frozen clock allows
        // no other, so the record stays as each test sets it.
        page->update(true, nullptr);
        blankRecord();
    }

    Pixels frame(const ButtonState& buttons = noButtons()) {
        drawPage(page, buttons);
        return surface(page);
    }
    // The part of a frame above the date line, which follows the real clock.
    static Box changedAbove(const Pixels& a, const Pixels& b) {
        Pixels x = a, y = b;
        for (int row = 212; row < 240; ++row)
            for (int col = 0; col < 320; ++col) x.data[row * 320 + col] = y.data[row * 320 + col] = 0;
        return differences(x, y);
    }
    static bool none(Box b) { return b.left > b.right; }
    static bool inside(Box b, Box limit) {
        return b.left >= limit.left && b.top >= limit.top && b.right <= limit.right && b.bottom <= limit.bottom;
    }
    static Pixels resource(int id) {
        std::unique_ptr<Gdiplus::Bitmap> image(Gdiplus::Bitmap::FromResource(GetModuleHandleW(nullptr),
                                                                              MAKEINTRESOURCEW(id)));
        return Pixels(image.get());
    }
    // The picture with one more GDI+ call made over it, as the page's own
    // surfaces make it.
    static Pixels drawnOver(const Pixels& below, const std::function<void(Gdiplus::Graphics&)>& draw) {
        Gdiplus::Bitmap bitmap(320, 240, PixelFormat32bppPARGB);
        {
            Gdiplus::Rect all(0, 0, 320, 240);
            Gdiplus::BitmapData data{};
            bitmap.LockBits(&all, Gdiplus::ImageLockModeWrite, PixelFormat32bppARGB, &data);
            for (int y = 0; y < 240; ++y)
                std::memcpy(static_cast<BYTE*>(data.Scan0) + y * data.Stride, &below.data[y * 320], 320 * 4);
            bitmap.UnlockBits(&data);
        }
        Gdiplus::Graphics g(&bitmap);
        Tiravo::applyRenderingSettings(g);
        draw(g);
        return Pixels(&bitmap);
    }
    ButtonState held(uint8_t ButtonState::*button) {
        ButtonState b{};
        b.*button = 1;
        return b;
    }

    MainPage* page = nullptr;
};

// A wall clock that moves only when told: pictures taken a moment apart
// show one time.
class SteadyWall : public FakeClock {
public:
    int64_t wallSeconds() override { return wall; }
    int64_t wall = 1'710'688'029;
};

}  // namespace

TEST_F(MainPageTest, TheClockFollowsTheWallClockSecondBySecond) {
    SteadyWall wall;
    Pixels first = frame();
    for (int64_t step : {1, 1, 58, 3600}) {
        wall.wall += step;
        Pixels next = frame();
        SCOPED_TRACE(step);
        Box changed = differences(first, next);
        ASSERT_FALSE(none(changed)) << "the clock stood still";
        EXPECT_TRUE(inside(changed, {4, 212, 315, 239})) << "only the clock band changes";
        // The band shows the text of now: white on the labels' black.
        Pixels band = next;
        for (int y = 212; y < 240; ++y)
            for (int x = 4; x <= 315; ++x) band.data[y * 320 + x] = 0xFF000000;
        const std::wstring now = info->clockText();
        Pixels expected = drawnOver(band, [&](Gdiplus::Graphics& g) {
            Gdiplus::FontFamily arial(L"Arial");
            Gdiplus::Font font(&arial, 20, Gdiplus::FontStyleRegular, Gdiplus::UnitPixel);
            Gdiplus::StringFormat centred;
            centred.SetAlignment(Gdiplus::StringAlignmentCenter);
            centred.SetLineAlignment(Gdiplus::StringAlignmentCenter);
            Gdiplus::SolidBrush white(Gdiplus::Color(0xFFFFFFFF));
            g.DrawString(now.c_str(), -1, &font, Gdiplus::RectF(160, 225, 0, 0), &centred, &white);
        });
        EXPECT_EQ(next, expected);
        first = next;
    }
}

// The line is made once a second; a change of its form shows within the second.
TEST_F(MainPageTest, TheClocksFormChangesWithinTheSecond) {
    SteadyWall wall;
    Pixels twelve = frame();
    for (bool localDate : {false, true}) {
        Preferences chosen;
        chosen.clock24Hour = true;
        chosen.localDate = localDate;
        info->setPreferences(chosen);
        Pixels other = frame();
        SCOPED_TRACE(localDate);
        ASSERT_FALSE(none(differences(twelve, other))) << "the old line stayed for the rest of the second";
        EXPECT_TRUE(inside(differences(twelve, other), {4, 212, 315, 239}));
    }
    info->setPreferences(Preferences{});
    EXPECT_EQ(frame(), twelve);
}

TEST_F(MainPageTest, TheFrameDarkensTheBackgroundBandByBand) {
    Pixels shown = frame();
    Pixels background = resource(108), layout = resource(107);
    auto product = [&](int x, int y) {
        uint32_t b = background.at(x, y), f = layout.at(x, y), out = 0xFF000000;
        for (int shift : {16, 8, 0})
            out |= static_cast<uint32_t>(Tiravo::blendChannel((b >> shift) & 0xFF, (f >> shift) & 0xFF, Tiravo::Multiply))
                   << shift;
        return out;
    };
    // One row of every band of the frame picture that no figure or label crosses.
    for (int y : {0, 2, 70, 106, 160, 189, 206, 210})
        for (int x = 0; x < 320; ++x) ASSERT_EQ(shown.at(x, y), product(x, y)) << "x " << x << ", y " << y;
    // The labels' black band covers x 4..315 from row 212 down.
    for (int y : {212, 239})
        for (int x = 0; x < 320; ++x)
            ASSERT_EQ(shown.at(x, y), x >= 4 && x <= 315 ? 0xFF000000u : product(x, y)) << "x " << x << ", y " << y;
}

TEST_F(MainPageTest, LevelAndMemoryBarRiseFromThePanelFloorAndStayInIt) {
    Pixels empty = frame();
    struct Case {
        int32_t figure;
        int32_t drawnAs;
    };
    // Figures outside 0..100 draw as the nearest end.
    for (Case c : {Case{0, 0}, Case{37, 37}, Case{100, 100}, Case{150, 100}, Case{-20, 0}}) {
        info->stats.cpuLoad = c.figure;
        info->stats.ramUsage = c.figure;
        Pixels p = frame();
        SCOPED_TRACE(c.figure);
        Box changed = changedAbove(empty, p);
        if (c.drawnAs == 0) {
            EXPECT_TRUE(none(changed));
            continue;
        }
        const int top = 104 - c.drawnAs;
        EXPECT_TRUE(inside(changed, {4, 4, 226, 103}));
        for (int x : {4, 150, 204, 209, 226}) {
            EXPECT_NE(p.at(x, top), empty.at(x, top)) << x;
            EXPECT_NE(p.at(x, 103), empty.at(x, 103)) << x;
            EXPECT_EQ(p.at(x, top - 1), empty.at(x, top - 1)) << x;
        }
        // The gap between graph and bar, and beyond the bar, stay as they were.
        EXPECT_EQ(p.at(205, 103), empty.at(205, 103));
        EXPECT_EQ(p.at(227, 103), empty.at(227, 103));
    }
}

TEST_F(MainPageTest, HistoryColumnsScrollLeftFromTheNewestAtTheRightEdge) {
    Pixels empty = frame();
    for (int32_t sample : {30, 0, 60}) {
        info->stats.cpuLoad = sample;
        info->updated = true;
        frame();
        EXPECT_FALSE(info->updated) << "the frame takes the cycle's sample";
    }
    info->stats.cpuLoad = 0;
    Pixels p = frame();  // no new cycle: no new sample
    EXPECT_EQ(page->getCpuHistory(), (std::list<int32_t>{60, 0, 30}));

    // Newest (60) at x 204, then 0 (its floor pixel only), then 30.
    EXPECT_NE(p.at(204, 103), empty.at(204, 103));
    EXPECT_NE(p.at(204, 103 - 59), empty.at(204, 103 - 59));
    EXPECT_EQ(p.at(204, 103 - 61), empty.at(204, 103 - 61));
    EXPECT_NE(p.at(203, 103), empty.at(203, 103));
    EXPECT_EQ(p.at(203, 102), empty.at(203, 102));
    EXPECT_NE(p.at(202, 103 - 29), empty.at(202, 103 - 29));
    EXPECT_EQ(p.at(202, 103 - 31), empty.at(202, 103 - 31));
    EXPECT_EQ(p.at(201, 103), empty.at(201, 103));
    EXPECT_TRUE(inside(changedAbove(empty, p), {202, 40, 204, 103}));
}

TEST_F(MainPageTest, TwoHundredAndTwoCyclesKeepTheNewest201Samples) {
    for (int32_t cycle = 0; cycle < 202; ++cycle) {
        info->stats.cpuLoad = cycle % 100;
        info->updated = true;
        frame();
    }
    ASSERT_EQ(page->getCpuHistory().size(), 201u);
    EXPECT_EQ(page->getCpuHistory().front(), 201 % 100);
    EXPECT_EQ(page->getCpuHistory().back(), 1) << "the very first sample has left the graph";
}

TEST_F(MainPageTest, ProcessorTextsFollowCoreTemp) {
    Pixels without = frame();
    EXPECT_TRUE(hasColourIn(without, {4, 6, 130, 24}, teal)) << "Start CoreTemp!";
    EXPECT_FALSE(hasColourIn(without, {4, 26, 200, 62}, teal));

    SystemStats& s = info->stats;
    s.sensorSourceAnswered = true;
    s.cpuName = L"Test CPU";
    s.cpuSpeed = L"3600.00MHz (100.00 x 36.00)";
    s.cpuVid = 1.25f;
    s.cpuTemp = -5;
    Pixels celsius = frame();
    for (int top : {6, 26, 46}) EXPECT_TRUE(hasColourIn(celsius, {4, top, 150, top + 16}, teal)) << top;
    // The temperature ends at the panel's lower right corner (a glyph may
    // overhang its layout box by a pixel or two).
    EXPECT_TRUE(hasColourIn(celsius, {150, 84, 204, 105}, teal));
    EXPECT_FALSE(hasColourIn(celsius, {210, 84, 226, 105}, teal));

    s.isFahrenheit = true;
    Pixels fahrenheit = frame();
    EXPECT_TRUE(inside(changedAbove(celsius, fahrenheit), {120, 80, 209, 106})) << "only the unit changes";
    EXPECT_FALSE(none(changedAbove(celsius, fahrenheit)));

    // Core Temp gone: only the reminder, though the record keeps the readings.
    s.sensorSourceAnswered = false;
    Pixels gone = frame();
    EXPECT_TRUE(none(changedAbove(without, gone)));
}

TEST_F(MainPageTest, WithASourceChosenTheReminderNamesIt) {
    // A new choice makes the page draw again; here without a new load sample,
    // so the graph stands still and only the text can differ.
    auto choose = [&](SensorSource source) {
        Preferences chosen;
        chosen.sensorSource = source;
        info->setPreferences(chosen);
        info->updated = false;
        return frame();
    };
    Pixels automatic = frame();
    Pixels named = choose(SensorSource::HWiNFO);
    EXPECT_FALSE(none(changedAbove(automatic, named)));
    EXPECT_TRUE(inside(changedAbove(automatic, named), {4, 6, 200, 24})) << "only the reminder's line";
    EXPECT_TRUE(none(changedAbove(automatic, choose(SensorSource::Automatic))));
}

TEST_F(MainPageTest, EveryHintFitsTheProcessorPanel) {
    SystemStats& s = info->stats;
    std::vector<std::wstring> hints(std::begin(sourceHints::every), std::end(sourceHints::every));
    for (const SourceEntry& entry : sourceTable()) hints.push_back(entry.startHint);
    for (const std::wstring& hint : hints) {
        s.sensorHint = hint;
        info->updated = true;
        Pixels shown = frame();
        std::string name(hint.begin(), hint.end());
        EXPECT_TRUE(hasColourIn(shown, {4, 6, 60, 24}, teal)) << name;
        // Left of the memory bar, on the first line.
        EXPECT_FALSE(hasColourIn(shown, {207, 0, 319, 24}, teal)) << name << ": too long";
        EXPECT_FALSE(hasColourIn(shown, {4, 26, 206, 62}, teal)) << name << ": on the next line";
    }
}

TEST_F(MainPageTest, GraphicsPanelShowsTheCardOrWhyNot) {
    Pixels noCard = frame();
    EXPECT_FALSE(hasColourIn(noCard, {4, 150, 200, 185}, yellow));

    // The message word for word: the panel with a card that reports nothing
    // (the message of errors lies lower) and the words drawn over it.
    SystemStats& s = info->stats;
    s.hasGpu = true;
    Pixels silentCard = frame();
    Pixels expected = drawnOver(silentCard, [](Gdiplus::Graphics& g) {
        Gdiplus::FontFamily arial(L"Arial");
        Gdiplus::Font font(&arial, 15, Gdiplus::FontStyleRegular, Gdiplus::UnitPixel);
        Gdiplus::SolidBrush brush(Gdiplus::Color(0xFF000000 | yellow));
        g.DrawString(L"No supported discrete GPU\nfound", -1, &font, Gdiplus::PointF(4, 113), &brush);
    });
    for (int y = 109; y < 150; ++y)
        for (int x = 0; x < 230; ++x) ASSERT_EQ(noCard.at(x, y), expected.at(x, y)) << "x " << x << ", y " << y;

    s.hasGpu = true;
    s.gpuName = L"Test Card";
    s.gpu = GpuStats{40, 65, 50, 1531000, true, true, true, true};
    Pixels full = frame();
    EXPECT_FALSE(hasColourIn(full, {4, 113, 200, 185}, yellow)) << "no message with every figure";
    EXPECT_TRUE(hasColourIn(full, {4, 113, 150, 130}, green)) << "name";
    EXPECT_TRUE(hasColourIn(full, {4, 133, 150, 150}, green)) << "clock";
    EXPECT_TRUE(hasColourIn(full, {150, 188, 204, 209}, green)) << "temperature";
    // Load level from y 169, video-memory bar from y 159.
    EXPECT_NE(full.at(150, 169), noCard.at(150, 169));
    EXPECT_EQ(full.at(150, 168), noCard.at(150, 168));
    EXPECT_NE(full.at(215, 159), noCard.at(215, 159));
    EXPECT_EQ(full.at(215, 158), noCard.at(215, 158));

    s.gpu.hasTemperature = false;
    Pixels missing = frame();
    EXPECT_TRUE(hasColourIn(missing, {6, 150, 200, 185}, yellow)) << "Errors fetching some data";
    EXPECT_FALSE(hasColourIn(missing, {150, 188, 204, 209}, green));

    s.gpu = GpuStats{};
    s.gpu.hasTemperature = s.gpu.hasClock = true;
    Pixels noLoad = frame();
    EXPECT_EQ(noLoad.at(150, 207), noCard.at(150, 207)) << "no graph without the load";
    EXPECT_FALSE(hasColourIn(noLoad, {6, 190, 40, 206}, green)) << "no caption";
}

TEST_F(MainPageTest, ChannelBarsAndTheSelectedColumn) {
    Pixels empty = frame();
    info->stats.volumeLeft = 40;
    info->stats.volumeRight = 70;
    Pixels bars = frame();
    EXPECT_TRUE(inside(changedAbove(empty, bars), {280, 34, 316, 103}));
    EXPECT_NE(bars.at(280, 64), empty.at(280, 64));
    EXPECT_NE(bars.at(296, 103), empty.at(296, 103));
    EXPECT_EQ(bars.at(280, 63), empty.at(280, 63));
    EXPECT_EQ(bars.at(297, 64), empty.at(297, 64));
    EXPECT_NE(bars.at(300, 34), empty.at(300, 34));
    EXPECT_NE(bars.at(316, 103), empty.at(316, 103));
    EXPECT_EQ(bars.at(300, 33), empty.at(300, 33));

    info->stats.volumeLeft = 0;
    info->stats.volumeRight = 0;
    struct Case {
        int left;  // first column of the highlight
    };
    for (Case c : {Case{277}, Case{297}}) {
        Pixels lit = frame(pressed(&ButtonState::right));
        SCOPED_TRACE(c.left);
        EXPECT_EQ(page->getSelectedChannel(), c.left == 277 ? 1 : 2);
        for (int y : {1, 50, 105}) {
            EXPECT_NE(lit.at(c.left, y), empty.at(c.left, y));
            EXPECT_NE(lit.at(c.left + 21, y), empty.at(c.left + 21, y));
            EXPECT_EQ(lit.at(c.left - 1, y), empty.at(c.left - 1, y));
            if (c.left + 22 < 320) {
                EXPECT_EQ(lit.at(c.left + 22, y), empty.at(c.left + 22, y));
            }
        }
        EXPECT_EQ(lit.at(c.left, 0), empty.at(c.left, 0));
        EXPECT_EQ(lit.at(c.left, 106), empty.at(c.left, 106));
        EXPECT_TRUE(hasColourIn(lit, {c.left + 2, 30, c.left + 19, 80}, 0x00FFFF, 60));
    }
}

TEST_F(MainPageTest, StatusIconsStandInTheirPlaces) {
    Pixels plain = frame();
    struct Case {
        const char* what;
        void (*set)(SystemStats&);
        Box place;  // none when nothing may change
    };
    const Box micBox{232, 112, 256, 148}, speakerBox{256, 112, 273, 148}, controllerBox{274, 112, 315, 148};
    const Box nowhere{1, 1, 0, 0};
    const Case cases[] = {
        {"microphone muted", [](SystemStats& s) { s.micMuted = true; }, micBox},
        {"speaker muted", [](SystemStats& s) { s.muted = true; }, speakerBox},
        {"controller full", [](SystemStats& s) { s.controllerBattery = BatteryFull; }, controllerBox},
        {"controller medium", [](SystemStats& s) { s.controllerBattery = BatteryMedium; }, controllerBox},
        {"controller low", [](SystemStats& s) { s.controllerBattery = BatteryLow; }, controllerBox},
        {"wired", [](SystemStats& s) { s.controllerBattery = Wired; }, nowhere},
        {"unknown state", [](SystemStats& s) { s.controllerBattery = 99; }, nowhere},
        {"empty battery, blink off", [](SystemStats& s) { s.controllerBattery = BatteryEmpty; }, nowhere},
    };
    Pixels previous = plain;
    for (const Case& c : cases) {
        blankRecord();
        c.set(info->stats);
        Pixels p = frame();
        SCOPED_TRACE(c.what);
        Box changed = changedAbove(plain, p);
        if (c.place.left > c.place.right) {
            EXPECT_TRUE(none(changed));
        } else {
            EXPECT_FALSE(none(changed));
            EXPECT_TRUE(inside(changed, c.place));
        }
        EXPECT_TRUE(c.place.left > c.place.right || !(p == previous)) << "each picture differs";
        previous = p;
    }
}

TEST_F(MainPageTest, TheEmptyBatteryBlinksNineFramesOnAndNineOff) {
    // Call 0 was SetUp's; then the phase is off through call 8.
    std::vector<bool> phases{page->isBlinkOn()};
    for (int call = 2; call <= 26; ++call) {
        EXPECT_TRUE(page->update(true, nullptr));
        phases.push_back(page->isBlinkOn());
    }
    for (int call = 1; call <= 26; ++call)
        EXPECT_EQ(phases[call - 1], call >= 9 && call <= 17) << "after call " << call;

    // Now off (call 26); blank the battery state and compare both phases.
    blankRecord();
    Pixels plain = frame();
    info->stats.controllerBattery = BatteryEmpty;
    EXPECT_TRUE(none(changedAbove(plain, frame())));
    page->update(true, nullptr);  // call 27: on
    blankRecord();
    info->stats.controllerBattery = BatteryEmpty;
    Box changed = changedAbove(plain, frame());
    EXPECT_FALSE(none(changed));
    EXPECT_TRUE(inside(changed, {274, 112, 315, 148}));
}

TEST_F(MainPageTest, MailShowsTheEnvelopeAndTheCount) {
    Pixels plain = frame();
    info->stats.unreadMail = -1;  // unreadable
    EXPECT_TRUE(none(changedAbove(plain, frame())));
    info->stats.unreadMail = 12;
    Pixels mail = frame();
    Box changed = changedAbove(plain, mail);
    EXPECT_EQ(changed.left, 235);
    EXPECT_TRUE(inside(changed, {235, 154, 319, 187}));
    EXPECT_TRUE(hasColourIn(mail, {270, 154, 315, 187}, mailBlue));
}

TEST_F(MainPageTest, QuietModeShowsOnlyItsPictureAndTakesNoSamples) {
    SteadyWall wall;
    Pixels figures = frame();
    frame(pressed(&ButtonState::right));
    ASSERT_EQ(page->getSelectedChannel(), 1);
    Pixels selected = frame();
    ASSERT_NE(selected, figures);

    Pixels quiet = frame(pressed(&ButtonState::ok));
    EXPECT_TRUE(page->isQuiet());
    EXPECT_EQ(quiet, resource(105));

    // While quiet: no selection change, no volume change, no sample.
    ButtonState busy{};
    busy.left = busy.right = busy.up = busy.down = busy.cancel = 1;
    busy.upHeld = busy.downHeld = 1;
    info->updated = true;
    int sets = speakers->setCalls;
    EXPECT_EQ(frame(busy), quiet);
    EXPECT_EQ(page->getSelectedChannel(), 1);
    EXPECT_EQ(speakers->setCalls, sets);
    EXPECT_TRUE(page->getCpuHistory().empty());
    EXPECT_FALSE(info->updated) << "a quiet frame still clears the flag";

    // Out again: the figures as they were, the selection kept.
    EXPECT_EQ(frame(pressed(&ButtonState::ok)), selected);
    EXPECT_FALSE(page->isQuiet());
    EXPECT_EQ(frame(pressed(&ButtonState::left)), figures) << "the selection goes on from where it was";
}

TEST_F(MainPageTest, LeftAndRightCycleTheSelection) {
    using Flag = uint8_t ButtonState::*;
    struct Case {
        const char* what;
        std::vector<std::vector<Flag>> frames;  // the buttons pressed in each frame
        std::vector<int32_t> selections;        // after each frame
        bool quiet;
    };
    const Flag left = &ButtonState::left, right = &ButtonState::right, ok = &ButtonState::ok;
    const Case cases[] = {
        {"right three times", {{right}, {right}, {right}}, {1, 2, 0}, false},
        {"left three times", {{left}, {left}, {left}}, {2, 1, 0}, false},
        {"left wins over right", {{left, right}, {left, right}}, {2, 1}, false},
        {"ok turns quiet first", {{right}, {ok, left}}, {1, 1}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        app.reset();
        SetUp();
        for (size_t i = 0; i < c.frames.size(); ++i) {
            ButtonState b{};
            for (Flag f : c.frames[i]) b.*f = 1;
            frame(b);
            EXPECT_EQ(page->getSelectedChannel(), c.selections[i]) << "frame " << i;
        }
        EXPECT_EQ(page->isQuiet(), c.quiet);
    }
}

TEST_F(MainPageTest, HeldUpAndDownStepTheSelectedChannelEveryFrame) {
    frame(pressed(&ButtonState::right));  // left channel
    info->stats.volumeLeft = 50;
    // Each step starts from the record, which the notification has updated.
    for (int i = 0; i < 10; ++i) frame(held(&ButtonState::upHeld));
    EXPECT_EQ(speakers->setCalls, 10);
    EXPECT_FLOAT_EQ(speakers->channels[0], 0.70f);
    EXPECT_EQ(info->stats.volumeLeft, 70);

    // Up and down held together: up wins.
    ButtonState both{};
    both.upHeld = both.downHeld = 1;
    frame(both);
    EXPECT_FLOAT_EQ(speakers->channels[0], 0.72f);

    // Right channel at 0, down held: clamped to 0, and the call is still made.
    frame(pressed(&ButtonState::right));
    info->stats.volumeRight = 0;
    speakers->notifyOnSet = false;
    int before = speakers->setCalls;
    frame(held(&ButtonState::downHeld));
    EXPECT_EQ(speakers->setCalls, before + 1);
    EXPECT_FLOAT_EQ(speakers->channels[1], 0.0f);

    // Never past 100.
    frame(pressed(&ButtonState::left));  // back to the left channel
    info->stats.volumeLeft = 99;
    frame(held(&ButtonState::upHeld));
    EXPECT_FLOAT_EQ(speakers->channels[0], 1.0f);

    // With a channel selected, Up pressed is a step, not the microphone.
    bool mic = microphone->muted;
    frame(pressed(&ButtonState::up));
    EXPECT_EQ(microphone->muted, mic);
}

TEST_F(MainPageTest, UpWithNoChannelTogglesTheMicrophone) {
    ASSERT_FALSE(microphone->muted);
    frame(pressed(&ButtonState::up));
    EXPECT_TRUE(microphone->muted);
    EXPECT_TRUE(info->stats.micMuted) << "the notification came back";
    frame(held(&ButtonState::upHeld));
    EXPECT_TRUE(microphone->muted) << "holding does not repeat";
    frame(pressed(&ButtonState::up));
    EXPECT_FALSE(microphone->muted);
}

TEST_F(MainPageTest, DownWithNoChannelSavesOneScreenshotPerPress) {
    wchar_t documents[MAX_PATH];
    ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, documents), S_OK);
    auto shots = [&] { return testsupport::listFiles(documents, L"*.bmp"); };
    for (auto& name : shots()) DeleteFileW((std::wstring(documents) + L"\\" + name).c_str());

    frame(pressed(&ButtonState::down));
    auto saved = shots();
    ASSERT_EQ(saved.size(), 1u);
    for (int i = 0; i < 3; ++i) frame(held(&ButtonState::downHeld));
    EXPECT_EQ(shots().size(), 1u);

    // With a channel selected Down is a volume step, not a picture.
    frame(pressed(&ButtonState::right));
    frame(pressed(&ButtonState::down));
    EXPECT_EQ(shots().size(), 1u);
    for (auto& name : shots()) DeleteFileW((std::wstring(documents) + L"\\" + name).c_str());
}

TEST_F(MainPageTest, MenuSlidesTheDeviceListInFromBelowAndDrawsNothing) {
    info->stats.cpuLoad = 50;
    Pixels before = frame();
    info->stats.cpuLoad = 0;
    info->updated = true;
    Pixels after = frame(pressed(&ButtonState::menu));
    EXPECT_EQ(after, before) << "the leaving picture is the last one";
    EXPECT_TRUE(info->updated) << "nothing of the frame ran";
    EXPECT_EQ(app->getActivePage(), app->findPage(L"Active Audio Device"));
    EXPECT_TRUE(app->isTransitioning());
    EXPECT_EQ(app->getTransitionType(), Tiravo::SlideFromBottom);
}

TEST(Application, RegistersItsThreePagesInOrder) {
    testsupport::LcdRegistration lcd;
    lcd.remove();
    Tiravo::ComApartment com;
    fakeaudio::AudioSystem audio;
    Pendravine app(GetModuleHandleW(nullptr));
    ASSERT_NE(app.getMainPage(), nullptr);
    EXPECT_EQ(app.getMainPage()->getName(), L"main");
    EXPECT_EQ(app.getActivePage(), app.getMainPage());
    Tiravo::Page* devices = app.findPage(L"Active Audio Device");
    Tiravo::Page* options = app.findPage(L"options");
    ASSERT_NE(devices, nullptr);
    ASSERT_NE(options, nullptr);
    EXPECT_NE(app.getSystemInfo(), nullptr);

    // The frame runs the pages in their order, and a page made active by an
    // earlier one draws in the same frame: main, the devices, the options.
    const Tiravo::ButtonState none = noButtons();
    auto drawsInTheSwitchingFrame = [&](uint8_t Tiravo::ButtonState::*button, Tiravo::Page* to) {
        const uint64_t before = to->surfaceChanges();
        const Tiravo::ButtonState press = pressed(button);
        app.runFrame(&press);
        EXPECT_EQ(app.getActivePage(), to);
        const bool drew = to->surfaceChanges() != before;
        for (int i = 0; i < 11; ++i) app.runFrame(&none);
        return drew;
    };
    app.runFrame(&none);
    EXPECT_TRUE(drawsInTheSwitchingFrame(&Tiravo::ButtonState::menu, devices)) << "the devices after main";
    EXPECT_TRUE(drawsInTheSwitchingFrame(&Tiravo::ButtonState::right, options)) << "the options after the devices";
    EXPECT_EQ(app.getName(), L"Pendravine");
    app.onMenuCommand(32771);  // not ours: nothing happens, nothing blocks
    app.onMenuCommand(40000);
}

TEST_F(MainPageTest, BarsTakeTheWarningColoursPastTheirThresholdsAndOnlyThen) {
    info->stats.hasGpu = true;
    info->stats.gpuName = L"Test Card";
    info->stats.gpu = GpuStats{0, 60, 0, 1000000, true, true, true, true};
    Pixels empty = frame();
    const uint32_t below = empty.at(217, 60), belowGpu = empty.at(217, 180);
    struct Case {
        int32_t percent;
        bool warnings;
        uint32_t ram, vram;  // the bars' colours at that figure
    };
    const Case cases[] = {
        {50, true, 0xFF3C00, 0x008BC1},  {89, true, 0xFF3C00, 0x008BC1}, {90, true, 0xFF961C, 0xFF961C},
        {97, true, 0xEC342C, 0xEC342C},  {100, true, 0xEC342C, 0xEC342C}, {98, false, 0xFF3C00, 0x008BC1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.percent << (c.warnings ? "" : ", warnings off"));
        Preferences chosen;
        chosen.warningColours = c.warnings;
        info->setPreferences(chosen);
        info->stats.ramUsage = c.percent;
        info->stats.gpu.memoryUsed = static_cast<uint32_t>(c.percent);
        Pixels p = frame();
        EXPECT_TRUE(isNear(p.at(217, 60), over(below, c.ram, 200))) << std::hex << p.at(217, 60);
        EXPECT_TRUE(isNear(p.at(217, 180), over(belowGpu, c.vram, 200))) << std::hex << p.at(217, 180);
    }
}

TEST_F(MainPageTest, WithTheDefaultsBelowEveryThresholdThePictureIsTheOneWithoutWarnings) {
    SystemStats& s = info->stats;
    s.sensorSourceAnswered = true;
    s.cpuName = L"Test CPU";
    s.cpuTemp = 84;
    s.cpuLoad = 89;
    s.ramUsage = 89;
    s.hasGpu = true;
    s.gpuName = L"Test Card";
    s.gpu = GpuStats{89, 79, 89, 1000000, true, true, true, true};
    Pixels withDefaults = frame();
    Preferences off;
    off.warningColours = false;
    info->setPreferences(off);
    EXPECT_EQ(changedAbove(withDefaults, frame()).right, -1);
    // One degree more of the processor: amber, drawn at once without a new cycle.
    info->setPreferences(Preferences{});
    s.cpuTemp = 85;
    Pixels warm = frame();
    EXPECT_TRUE(hasColourIn(warm, {150, 84, 204, 105}, 0xFF961C, 20));
    EXPECT_FALSE(hasColourIn(warm, {150, 84, 204, 105}, teal, 20));
}
