// The mono LCD's pages over the real application's collector: their
// pictures against the one-bit reference pictures, what each page does with
// OK and its menu choices, the warnings, the hints and the change counting.
#include "MonoFiguresPage.h"
#include "MonoGolden.h"
#include "MonoLabels.h"
#include "MonoMenuPages.h"
#include "MonoOtherPage.h"
#include "MonoStatsPage.h"
#include "MonoText.h"
#include "PageFixture.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// A steady clock of the test's own whose wall clock reads 17 March 2024,
// 15:07:09 local time in whatever time zone the machine has.
class LocalClock : public FakeClock {
public:
    LocalClock() {
        // This instant is 15:07:09 UTC. The conversion to local time and back through _mkgmtime64
        // yields the zone's offset, which the last line takes off again. In a zone one hour ahead
        // the local fields read 16:07:09, the offset is 3600, and the wall clock becomes 14:07:09
        // UTC, which that zone shows as 15:07:09. The reference pictures with a clock in them
        // therefore match on a machine in another zone.
        const __time64_t utc = 1'710'688'029;
        std::tm local{};
        _localtime64_s(&local, &utc);
        wall = utc - (_mkgmtime64(&local) - utc);
    }
    int64_t wallSeconds() override { return wall; }
    // Apart from the steady time that advance() moves: advancing the clock lets a collection cycle
    // run but leaves the time of day alone, and adding to this field changes the time shown
    // without allowing a cycle.
    int64_t wall = 0;
};

// A record with every panel shown.
void everyFigure(SystemStats& s) {
    // Sets only the figures listed here and leaves the rest of the record as it finds it, the two
    // mute flags and the sensor hint among them. Callers that need a known record run
    // blankRecord() first.
    s.cpuLoad = 45;
    s.ramUsage = 54;
    s.sensorSourceAnswered = true;
    s.cpuName = L"Test CPU";
    s.cpuTemp = 62;
    s.isFahrenheit = false;
    s.hasGpu = true;
    s.gpuName = L"Test Card";
    s.gpu = GpuStats{30, 55, 20, 1'531'000, true, true, true, true};
    s.volumeMaster = 55;
    s.volumeLeft = 40;
    s.volumeRight = 70;
    s.unreadMail = 3;
    s.controllerBattery = BatteryMedium;
}

// The baseline for the figures page: tests pass the processor loads they want and then change
// single fields of the result. The uptime of 3,723,000 ms is 1 hour, 2 minutes and 3 seconds.
MoreFigures moreFigures(std::vector<int32_t> loads) {
    MoreFigures f;
    f.processorLoads = std::move(loads);
    f.hasNetwork = true;
    f.receiveRate = 1'500'000;
    f.sendRate = 40'000;
    f.historyCount = 1;
    f.hasDisks = true;
    f.readRate = 12'345'678;
    f.writeRate = 900;
    f.programs = MoreFigures::Programs::Shown;
    f.programCount = 3;
    f.busiest = {BusyProgram{L"game.exe", 615}, BusyProgram{L"Pendravine.exe", 5}, BusyProgram{L"svchost.exe", 1}};
    f.uptimeMs = 3'723'000;
    return f;
}

class MonoPagesDrawn : public PageFixture {
protected:
    void SetUp() override {
        // Runs before start() so that a derived fixture's audio devices are in place when the
        // application comes up.
        shapeAudio();
        start();
        // One collection cycle before the record is set; the test's clock
        // allows another only when it moves.
        info->tick();
        // Drops what the cycle collected, so that the pages begin from a record that does not
        // depend on the machine the test runs on.
        blankRecord();
        // These pages are the test's own objects, built on the application and its collector but
        // driven directly by frame(). No frame loop or button handling of the application comes
        // between a test and its page.
        stats = std::make_unique<mono::StatsPage>(app.get(), info);
        figures = std::make_unique<mono::FiguresPage>(app.get(), info);
        other = std::make_unique<mono::OtherPage>(app.get(), info);
        options = std::make_unique<mono::OptionsMenu>(app.get());
        devices = std::make_unique<mono::AudioDeviceMenu>(app.get(), info);
    }
    void TearDown() override {
        // The pages were built on the application and the collector, so they go first, while the
        // fixture still has both.
        stats.reset();
        figures.reset();
        other.reset();
        options.reset();
        devices.reset();
    }

    // Hook for derived fixtures to arrange audio outputs. It is called from SetUp, not from a
    // constructor, so the override of the derived class is the one that runs.
    virtual void shapeAudio() {}

    // A collection cycle that ends with the record as `set` makes it.
    void cycle(const std::function<void(SystemStats&)>& set) {
        // Without this step the collector would refuse another cycle, and the histories would gain
        // no sample.
        wall.advance(300);
        info->tick();
        // The order matters: the cycle overwrites the record, so it is blanked and filled only
        // afterwards. The frame that follows then takes its history sample from the values the
        // caller chose.
        blankRecord();
        set(info->stats);
        frame(*stats);
    }
    // One frame as a shown page gets it: update first, to take in the record, then draw. Tests
    // that need a page that is not shown call update(false, ...) themselves and skip the drawing.
    static void frame(Tiravo::MonoPage& page, const Tiravo::MonoButtons& buttons = {}) {
        page.update(true, buttons);
        page.draw(buttons);
    }
    // Returns a copy, so a picture taken earlier can be compared with one drawn later on the same
    // surface. A failed export is reported here and does not stop the test.
    static std::vector<BYTE> exported(const Tiravo::MonoPage& page) {
        std::vector<BYTE> bytes(Tiravo::MonoPixelBytes);
        EXPECT_TRUE(page.getSurface().exportTo(bytes.data()));
        return bytes;
    }
    // Histories of a load that wanders, with a spike to full and a drop to
    // nothing, the newest samples at the record's 45 % and 30 %.
    void fillHistories() {
        for (int i = 0; i < 120; ++i)
            cycle([i](SystemStats& s) {
                everyFigure(s);
                const double t = i;
                // The curves are pure functions of the index, so each run gives the same
                // histories. The processor's stays within 38 ± 27 and the card's within 30 ± 28,
                // so neither reaches 0 or 100 by itself; the two lines below add those extremes,
                // one at sample 70 and one at sample 40.
                int cpu = static_cast<int>(38 + 18 * std::sin(t * 0.23) + 9 * std::sin(t * 0.81 + 1));
                int gpu = static_cast<int>(30 + 22 * std::sin(t * 0.11 + 2) + 6 * std::sin(t * 0.57));
                if (i == 70) cpu = 100;
                if (i == 40) gpu = 0;
                // The last four samples, 116 to 119, repeat the loads that everyFigure() sets, so
                // the end of each graph agrees with the figures drawn beside it.
                s.cpuLoad = i < 116 ? cpu : 45;
                s.gpu.load = static_cast<uint32_t>(i < 116 ? gpu : 30);
            });
    }
    void addOutputs(std::vector<std::wstring> names, int defaultIndex) {
        // Keeps the fixture's own speakers out, so that the list holds just the given names and
        // the indexes match their order. The endpoint ids are made from the index: the fifth name
        // gets {out4}, which is what a test later finds in the policy's record.
        withSpeakers = false;
        for (size_t i = 0; i < names.size(); ++i) {
            audio.addOutput(L"{out" + std::to_wstring(i) + L"}", {0.5f, 0.5f});
            audio.enumerator->outputs.back()->name = names[i];
        }
        audio.enumerator->defaultOutput = defaultIndex;
    }

    LocalClock wall;  // after the fixture's clock, so it is the one in use
    std::unique_ptr<mono::StatsPage> stats;
    std::unique_ptr<mono::FiguresPage> figures;
    std::unique_ptr<mono::OtherPage> other;
    std::unique_ptr<mono::OptionsMenu> options;
    std::unique_ptr<mono::AudioDeviceMenu> devices;
};

// One picture of the statistics page. The name serves both as the trace label and as the reference
// picture's file name, so renaming a case means renaming its picture. `set` changes the record and
// `choose` the preferences.
struct StatsCase {
    const char* name;
    std::function<void(SystemStats&)> set;
    std::function<void(Preferences&)> choose;
};

// Each row holds only its differences from the full record and the default preferences, which the
// test restores before applying it. A row with two empty functions is that baseline itself.
const StatsCase statsCases[] = {
    {"stats-every-figure", [](SystemStats&) {}, [](Preferences&) {}},
    {"stats-every-warning",
     [](SystemStats& s) {
         s.cpuLoad = 95;
         s.ramUsage = 97;
         s.cpuTemp = 96;
         s.gpu.temperature = 91;
         s.gpu.memoryUsed = 95;
     },
     [](Preferences&) {}},
    {"stats-warnings-off",
     [](SystemStats& s) {
         s.cpuLoad = 95;
         s.cpuTemp = 96;
     },
     [](Preferences& p) { p.warningColours = false; }},
    {"stats-fahrenheit-24-hour", [](SystemStats&) {},
     [](Preferences& p) {
         p.temperatureUnit = TemperatureUnit::Fahrenheit;
         p.clock24Hour = true;
     }},
    {"stats-start-coretemp", [](SystemStats& s) { s.sensorSourceAnswered = false; }, [](Preferences&) {}},
    {"stats-start-hardware-monitor",
     [](SystemStats& s) {
         // The text replaces the CoreTemp hint that the test puts in the record before each case;
         // the case above keeps that one.
         s.sensorSourceAnswered = false;
         s.sensorHint = L"Start LibreHardwareMonitor!";
     },
     [](Preferences&) {}},
    {"stats-no-gpu", [](SystemStats& s) { s.hasGpu = false; }, [](Preferences&) {}},
    {"stats-gpu-without-temperature", [](SystemStats& s) { s.gpu.hasTemperature = false; }, [](Preferences&) {}},
    {"stats-gpu-without-load",
     [](SystemStats& s) {
         s.gpu.hasLoad = false;
         s.gpu.hasMemoryUsed = false;
     },
     [](Preferences&) {}},
    {"stats-neither-source",
     [](SystemStats& s) {
         s.sensorSourceAnswered = false;
         s.hasGpu = false;
         s.cpuLoad = 100;
         s.ramUsage = 100;
     },
     [](Preferences&) {}},
};

}  // namespace

TEST_F(MonoPagesDrawn, StatisticsPicturesAreTheReferencePictures) {
    // Done once for the whole table. The cases run no collection cycle, so their frames add no
    // sample and they share the same graphs.
    fillHistories();
    for (const StatsCase& c : statsCases) {
        SCOPED_TRACE(c.name);
        // New for each case, so that warnings switched off or Fahrenheit in one case cannot reach
        // the next.
        Preferences chosen;
        c.choose(chosen);
        info->setPreferences(chosen);
        blankRecord();
        everyFigure(info->stats);
        info->stats.sensorHint = L"Start CoreTemp!";
        c.set(info->stats);
        frame(*stats);
        EXPECT_TRUE(monogolden::matches(c.name, exported(*stats).data()));
    }
}

TEST_F(MonoPagesDrawn, OkHidesTheStatisticsAndShowsThemAgain) {
    everyFigure(info->stats);
    frame(*stats);
    const std::vector<BYTE> figuresShown = exported(*stats);
    // Index 2 is the third button, OK. Its label names what a press will do, not the present
    // state, so it reads Show while the page is quiet.
    EXPECT_EQ(stats->buttonLabels()[2], L"Quiet");
    stats->ok();
    frame(*stats);
    EXPECT_TRUE(stats->isQuiet());
    EXPECT_EQ(stats->buttonLabels()[2], L"Show");
    const std::vector<BYTE> quiet = exported(*stats);
    EXPECT_EQ(std::count(quiet.begin(), quiet.end(), 255), 0) << "nothing lit while quiet";
    stats->ok();
    frame(*stats);
    // The pictures can be equal to the last pixel because neither the collector's cycle nor the
    // wall clock has moved since the first one was taken.
    EXPECT_EQ(exported(*stats), figuresShown);
}

TEST_F(MonoPagesDrawn, TheButtonLabelsOverEachKindOfPage) {
    fillHistories();
    info->stats.more = moreFigures(loadRamp(8));
    // The pages must have been drawn before their surfaces are copied below; the statistics page
    // was already drawn by the last cycle of fillHistories().
    frame(*figures);
    frame(*options);
    // The figures page's OK does nothing: no tab over the third button.
    EXPECT_EQ(figures->buttonLabels()[2], L"");
    const std::pair<Tiravo::MonoPage*, const char*> pages[] = {
        {stats.get(), "stats-button-labels"}, {figures.get(), "figures-button-labels"},
        {options.get(), "options-button-labels"}};
    for (auto [page, name] : pages) {
        SCOPED_TRACE(name);
        Tiravo::MonoSurface target;
        // The labels go onto a copy, which leaves the page's own surface as it was. The comparison
        // further down relies on that to tell what the labels changed.
        target.copyFrom(page->getSurface());
        mono::paintButtonLabels(target, page->buttonLabels());
        std::vector<BYTE> bytes(Tiravo::MonoPixelBytes);
        ASSERT_TRUE(target.exportTo(bytes.data()));
        EXPECT_TRUE(monogolden::matches(name, bytes.data()));
        // Above the band the picture is the page's.
        const std::vector<BYTE> below = exported(*page);
        for (int y = 0; y < mono::labelBandTop; ++y)
            for (int x = 0; x < Tiravo::MonoWidth; ++x)
                ASSERT_EQ(bytes[y * Tiravo::MonoWidth + x], below[y * Tiravo::MonoWidth + x]) << x << ", " << y;
    }
}

// Shows that the sample belongs to the page's update, which takes one when it sees a new cycle.
// Neither drawing nor the number of frames has a part in it.
TEST_F(MonoPagesDrawn, TheHistoriesTakeOneSampleACycleWhetherShownOrNot) {
    everyFigure(info->stats);
    frame(*stats);
    EXPECT_EQ(stats->cpuHistory().count, 1u) << "the cycle before the page's first frame";
    for (int i = 0; i < 5; ++i) frame(*stats);
    EXPECT_EQ(stats->cpuHistory().count, 1u) << "frames without a cycle take no sample";
    // Not shown: update alone, as the framework runs it for every page;
    // the card's history only while there is a card with a load.
    for (int i = 0; i < 3; ++i) {
        wall.advance(300);
        info->tick();
        // Filled after the cycle, since the page reads the record when it updates. The call also
        // sets hasLoad again, which the middle round switches off.
        everyFigure(info->stats);
        info->stats.cpuLoad = 80 + i;
        info->stats.gpu.hasLoad = i != 1;
        stats->update(false, {});
    }
    // One sample from the first frame and three from the loop. The newest comes first: the loads
    // were 80, 81 and 82, so index 0 holds 82 and index 2 holds 80. The card's history skipped the
    // round without a load and has 1 + 2 = 3.
    EXPECT_EQ(stats->cpuHistory().count, 4u);
    EXPECT_EQ(stats->cpuHistory().values[0], 82);
    EXPECT_EQ(stats->cpuHistory().values[2], 80);
    EXPECT_EQ(stats->gpuHistory().count, 3u);
}

TEST_F(MonoPagesDrawn, AnUnchangedPictureIsNotCountedAgain) {
    everyFigure(info->stats);
    frame(*stats);
    frame(*other);
    frame(*figures);
    frame(*options);
    // Taken after each page has been drawn once, so the first picture is already counted and the
    // repeated frames below must add nothing.
    const uint64_t counts[] = {stats->surfaceChanges(), other->surfaceChanges(), figures->surfaceChanges(),
                               options->surfaceChanges()};
    for (int i = 0; i < 4; ++i) {
        frame(*stats);
        frame(*other);
        frame(*figures);
        frame(*options);
    }
    EXPECT_EQ(stats->surfaceChanges(), counts[0]);
    EXPECT_EQ(other->surfaceChanges(), counts[1]);
    EXPECT_EQ(figures->surfaceChanges(), counts[2]);
    EXPECT_EQ(options->surfaceChanges(), counts[3]);
    EXPECT_TRUE(stats->countsChanges() && other->countsChanges() && figures->countsChanges() &&
                options->countsChanges() && devices->countsChanges());

    // One figure of each moves: each page counts one new picture.
    info->stats.cpuTemp = 63;
    // The small steps are deliberate in size: the processor goes from 62 to 63 degrees, far below
    // its warning threshold, and the uptime grows by one whole second, enough to alter what the
    // figures page writes.
    info->stats.volumeMaster = 56;
    info->stats.more.uptimeMs += 1000;
    options->select(1);
    frame(*stats);
    frame(*other);
    frame(*figures);
    frame(*options);
    EXPECT_EQ(stats->surfaceChanges(), counts[0] + 1);
    EXPECT_EQ(other->surfaceChanges(), counts[1] + 1);
    EXPECT_EQ(figures->surfaceChanges(), counts[2] + 1);
    // The menu is held only to a higher count, while the three view pages must count exactly one
    // new picture.
    EXPECT_GT(options->surfaceChanges(), counts[3]);
    // A second passing changes the clock.
    wall.wall += 1;
    frame(*stats);
    EXPECT_EQ(stats->surfaceChanges(), counts[0] + 2);
}

namespace {

// Whether the processor's temperature is drawn inverted: its box lights
// the column left of the text.
bool temperatureInverted(const std::vector<BYTE>& bytes) { return bytes[3 * Tiravo::MonoWidth + 55] != 0; }

}  // namespace

TEST_F(MonoPagesDrawn, AFigureTurnsInvertedAtItsThresholdAndBackOnlyBelowIt) {
    // The processor's threshold is 85 °C warm, 2 degrees of hysteresis.
    const struct {
        int32_t celsius;
        bool inverted;
    } steps[] = {{84, false}, {85, true}, {84, true}, {83, true}, {82, false}, {96, true}, {-5, false}};
    // The steps run on one page in this order, because the state carries over. 85 switches the
    // warning on, 84 and 83 keep it on as they are not below 85 - 2 = 83, and 82 ends it. The same
    // 84 is therefore plain in the first step and inverted in the third.
    everyFigure(info->stats);
    for (const auto& step : steps) {
        SCOPED_TRACE(step.celsius);
        info->stats.cpuTemp = step.celsius;
        frame(*stats);
        EXPECT_EQ(temperatureInverted(exported(*stats)), step.inverted);
    }
    // Warnings off: never inverted.
    Preferences off;
    // Tested at 99 degrees, well past the threshold, so only the preference can account for the
    // plain figure.
    off.warningColours = false;
    info->setPreferences(off);
    info->stats.cpuTemp = 99;
    frame(*stats);
    EXPECT_FALSE(temperatureInverted(exported(*stats)));
}

TEST_F(MonoPagesDrawn, EverySensorProgramsHintShowsWhileNoneAnswers) {
    everyFigure(info->stats);
    info->stats.sensorSourceAnswered = false;
    for (const wchar_t* hint : {L"Start CoreTemp!", L"Start HWiNFO!", L"Start LibreHardwareMonitor!"}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(hint)));
        info->stats.sensorHint = hint;
        frame(*stats);
        // The hint's words, where they are drawn, and no temperature.
        mono::Raster expected;
        int y = 0;
        // The wrapping and the width are those the hint is expected to have on the page: what is
        // left of the row from column 56. Lines are 9 pixels apart, 8 glyph rows and a gap, so the
        // two lines of the LibreHardwareMonitor hint cover rows 0 to 17.
        for (const std::wstring& line : mono::wrapLines(hint, mono::width - 56)) {
            expected.text(56, y, line);
            y += 9;
        }
        mono::Raster shown;
        ASSERT_TRUE(shown.readFrom(stats->getSurface().bitmap()));
        for (int py = 0; py < y; ++py)
            for (int px = 56; px < mono::width; ++px)
                if (expected.lit(px, py)) {
                    ASSERT_TRUE(shown.lit(px, py)) << px << ", " << py;
                }
    }
}

TEST_F(MonoPagesDrawn, MoreFiguresPicturesAreTheReferencePictures) {
    const struct {
        const char* name;
        std::function<void(MoreFigures&)> set;
    } cases[] = {
        {"figures-eight-processors", [](MoreFigures&) {}},
        {"figures-sixty-five-processors", [](MoreFigures& f) { f.processorLoads = loadRamp(65); }},
        {"figures-a-processor-past-its-threshold", [](MoreFigures& f) { f.processorLoads[3] = 97; }},
        {"figures-none-from-the-system",
         [](MoreFigures& f) {
             f.processorLoads.clear();
             f.hasNetwork = false;
             f.hasDisks = false;
             f.programs = MoreFigures::Programs::Unavailable;
         }},
        {"figures-measuring", [](MoreFigures& f) { f.programs = MoreFigures::Programs::Measuring; }},
        {"figures-a-long-name-fast-rates",
         [](MoreFigures& f) {
             f.busiest[0] = BusyProgram{L"AVeryLongProgramNameThatGoesOnPastThePanel.exe", 1000};
             // Above 2,147,483,647, the largest signed 32-bit value, so a rate narrowed to that
             // type on its way to the picture would show up here.
             f.receiveRate = 3'000'000'000;
             f.sendRate = 999;
             f.readRate = 2'100'000'000;
             f.writeRate = 0;
             // The last millisecond of a day count of 999: 999 days, 23:59:59.999. The ull suffix
             // matters, as 999 × 86,400,000 does not fit in 32 bits.
             f.uptimeMs = 999ull * 86'400'000 + 86'399'999;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each case from the same figures, since the functions change only a few fields and
        // one of them clears the processor loads.
        info->stats.more = moreFigures(loadRamp(8));
        c.set(info->stats.more);
        frame(*figures);
        EXPECT_TRUE(monogolden::matches(c.name, exported(*figures).data()));
    }
}

TEST_F(MonoPagesDrawn, TheProcessorCaptionFollowsTheWarningChoiceUnderStillFigures) {
    // The caption's box lights the column left of "CPU".
    auto captionInverted = [this] { return exported(*figures)[3 * Tiravo::MonoWidth] != 0; };
    // The record is not touched again in this test. Each later change of picture must come from
    // the preferences alone, which a page that redraws only on new figures would miss.
    info->stats.more = moreFigures({50, 97, 20});
    frame(*figures);
    EXPECT_TRUE(captionInverted());
    const uint64_t drawn = figures->surfaceChanges();
    Preferences chosen;
    chosen.warningColours = false;
    info->setPreferences(chosen);
    frame(*figures);
    EXPECT_FALSE(captionInverted());
    chosen.warningColours = true;
    chosen.cpuLoad = {98, 99};  // above every bar
    info->setPreferences(chosen);
    frame(*figures);
    EXPECT_FALSE(captionInverted());
    // The busiest processor is at 97, so thresholds of 40 and 60 invert the caption again, as 98
    // and 99 did not.
    chosen.cpuLoad = {40, 60};
    info->setPreferences(chosen);
    frame(*figures);
    EXPECT_TRUE(captionInverted());
    // Three changes of the caption, off, still off and on again, are three counted redraws only if
    // the page redraws for a preference change too.
    EXPECT_EQ(figures->surfaceChanges(), drawn + 3);
}

// Watching is counted, not switched: the mono page and the colour page each add one while they are
// shown, and the figures are dropped only when the count is back at zero.
TEST_F(MonoPagesDrawn, TheFiguresAreWatchedWhileAnyLcdShowsThem) {
    EXPECT_EQ(info->stats.more.programs, MoreFigures::Programs::NotWatched);
    figures->onActivate();
    EXPECT_NE(info->stats.more.programs, MoreFigures::Programs::NotWatched);
    info->watchPage(true);  // the colour LCD's page too
    figures->onDeactivate();
    EXPECT_NE(info->stats.more.programs, MoreFigures::Programs::NotWatched) << "the colour page still shows them";
    info->watchPage(false);
    EXPECT_EQ(info->stats.more.programs, MoreFigures::Programs::NotWatched);
    info->watchPage(false);  // one too many changes nothing
    // Proves that the surplus release did not push the count below zero. At -1 this activation
    // would only bring it back to 0, and the figures would stay unwatched.
    figures->onActivate();
    EXPECT_NE(info->stats.more.programs, MoreFigures::Programs::NotWatched);
}

TEST_F(MonoPagesDrawn, TheRestPicturesAreTheReferencePictures) {
    const struct {
        const char* name;
        std::function<void(SystemStats&)> set;
    } cases[] = {
        {"other-every-figure", [](SystemStats&) {}},
        {"other-muted-unread-empty",
         [](SystemStats& s) {
             s.muted = true;
             s.micMuted = true;
             s.volumeMaster = 100;
             s.volumeLeft = 100;
             s.volumeRight = 0;
             s.unreadMail = 0;
             s.controllerBattery = BatteryEmpty;
         }},
        {"other-no-controller-mail-unknown",
         [](SystemStats& s) {
             s.controllerBattery = NoController;
             s.unreadMail = -1;
             s.volumeMaster = 0;
             s.volumeLeft = 0;
             s.volumeRight = 0;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Needed because everyFigure() does not set the mute flags. Without it, the muted case
        // would leave both on for the case after it.
        blankRecord();
        everyFigure(info->stats);
        c.set(info->stats);
        frame(*other);
        EXPECT_TRUE(monogolden::matches(c.name, exported(*other).data()));
    }
}

TEST_F(MonoPagesDrawn, TheDateFollowsTheDayAndTheChoiceOfLanguage) {
    // The bottom row as it should read, against what the page shows there.
    auto dateRowReads = [this](bool local) {
        std::tm now{};
        EXPECT_TRUE(info->readLocalTime(now));
        mono::Raster expected, shown;
        expected.text(mono::width / 2, 36, mono::fittedDate(now, local, mono::width), mono::Align::Centre);
        EXPECT_TRUE(shown.readFrom(other->getSurface().bitmap()));
        for (int y = 36; y < mono::height; ++y)
            for (int x = 0; x < mono::width; ++x)
                if (expected.lit(x, y) != shown.lit(x, y)) return false;
        return true;
    };
    everyFigure(info->stats);
    frame(*other);
    EXPECT_TRUE(dateRowReads(false));
    Preferences chosen;
    chosen.localDate = true;
    info->setPreferences(chosen);
    frame(*other);
    EXPECT_TRUE(dateRowReads(true));
    // A whole day, 86,400 seconds, with the preferences unchanged: the page has to notice the new
    // day by itself.
    wall.wall += 86'400;
    frame(*other);
    EXPECT_TRUE(dateRowReads(true)) << "the next day";
    chosen.localDate = false;
    info->setPreferences(chosen);
    frame(*other);
    EXPECT_TRUE(dateRowReads(false));
}

TEST_F(MonoPagesDrawn, TheOptionsEndWithExitAppletAndEachChoiceLeadsWhereItSays) {
    const std::vector<std::wstring> items = options->menuItems();
    // Stops the test on a wrong count, since back() on an empty list is undefined.
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items.back(), L"Exit Applet");
    EXPECT_TRUE(options->isMenu());
    EXPECT_FALSE(stats->isMenu() || figures->isMenu() || other->isMenu());
    using Kind = Tiravo::MonoChoice::Kind;
    const struct {
        int index;
        Kind kind;
        std::wstring page;
        int32_t command;
    } choices[] = {
        {0, Kind::Open, mono::AudioDeviceMenu::pageName, 0},
        {1, Kind::Command, L"", Tiravo::CommandAbout},
        {2, Kind::Command, L"", Tiravo::CommandSettings},
        {3, Kind::Exit, L"", 0},
        {4, Kind::Stay, L"", 0},
    };
    // The table's last index, 4, lies past the end of the four items and must give Stay, with no
    // page and no command.
    for (const auto& c : choices) {
        SCOPED_TRACE(c.index);
        const Tiravo::MonoChoice choice = options->choose(c.index);
        EXPECT_EQ(choice.kind, c.kind);
        EXPECT_EQ(choice.page, c.page);
        EXPECT_EQ(choice.command, c.command);
    }
    // The first and the last item, the two ends of the highlight's way down the menu.
    for (int selected : {0, 3}) {
        options->select(selected);
        frame(*options);
        EXPECT_TRUE(monogolden::matches("options-selected-" + std::to_string(selected), exported(*options).data()));
    }
}

namespace {

class MonoDevices : public MonoPagesDrawn {
    void shapeAudio() override {
        // Six names, more than the menu shows at once, with one too long for comfort. The default
        // is index 1, Headphones, not the first, so a selection left at 0 would be noticed.
        addOutputs({L"Desk Speakers", L"Headphones", L"HDMI Output", L"USB Headset with a long name", L"Line Out",
                    L"Monitor"},
                   1);
    }
};

class MonoNoDevice : public MonoPagesDrawn {
    void shapeAudio() override { withSpeakers = false; }
};

}  // namespace

TEST_F(MonoDevices, TheMenuStartsOnTheDefaultAndOkMakesTheChosenOneTheDefault) {
    // Puts the selection on the wrong row first, so that the test sees onActivate() move it to the
    // default.
    devices->select(0);  // as the framework does before activating
    devices->onActivate();
    EXPECT_EQ(devices->selectedIndex(), 1);
    EXPECT_EQ(devices->activeIndex(), 1);
    ASSERT_EQ(devices->menuItems().size(), 6u);
    frame(*devices);
    EXPECT_TRUE(monogolden::matches("devices-on-the-default", exported(*devices).data()));
    // Down past the rows shown: the list scrolls.
    for (int i = 2; i <= 5; ++i) {
        // Each step is drawn because the scroll position follows from the one before it. For six
        // items and four rows, scrolledTop() gives tops of 0, 0, 1 and 2 for the selections 2 to
        // 5.
        devices->select(i);
        frame(*devices);
    }
    EXPECT_TRUE(monogolden::matches("devices-scrolled-to-the-last", exported(*devices).data()));

    // The index passed in decides, not the selection, which is still on 5. Index 4 is Line Out,
    // with the id {out4}, and choosing it must set the default exactly once.
    const Tiravo::MonoChoice choice = devices->choose(4);
    EXPECT_EQ(choice.kind, Tiravo::MonoChoice::Kind::Back);
    ASSERT_EQ(audio.policy->defaultsSet.size(), 1u);
    EXPECT_EQ(audio.policy->defaultsSet[0].first, L"{out4}");
    EXPECT_EQ(devices->activeIndex(), 4);
}

TEST_F(MonoNoDevice, TheMenuSaysSoAndChoosesNothing) {
    devices->onActivate();
    EXPECT_TRUE(devices->menuItems().empty());
    // There is no item 0 here: the choice must lead back without touching the list or the audio
    // policy.
    EXPECT_EQ(devices->choose(0).kind, Tiravo::MonoChoice::Kind::Back);
    EXPECT_TRUE(audio.policy->defaultsSet.empty());
    frame(*devices);
    EXPECT_TRUE(monogolden::matches("devices-none", exported(*devices).data()));
}

namespace {

// The application's own mono pages, driven through its frame loop with the
// four buttons, as a user with a mono keyboard drives them.
class MonoControls : public PageFixture {
protected:
    void SetUp() override {
        start();
        blankRecord();
        everyFigure(info->stats);
    }
    // Runs one frame with at most one button pressed; -1 means none. The buttons are made anew for
    // each call, so a press never lasts into the next frame. The result is false once the
    // application wants to end.
    bool frame(int button = -1) {
        Tiravo::MonoButtons buttons;
        if (button >= 0) buttons.set(button, true, true);
        return app->runFrame(nullptr, &buttons);
    }
    std::wstring shown() const { return app->getActiveMonoPage()->getName(); }
    int selected() const { return app->getActiveMonoPage()->selectedIndex(); }
    // The picture the application puts out, with the label band over the page when it is showing,
    // unlike the page's own surface. It is copied so that it can be compared after later frames.
    std::vector<BYTE> picture() const {
        return std::vector<BYTE>(app->getMonoPicture(), app->getMonoPicture() + Tiravo::MonoPixelBytes);
    }
};

}  // namespace

TEST_F(MonoControls, TheFirstTwoButtonsWalkTheViewPagesRoundBothWays) {
    // A frame without a press, which shows where the application starts. Each walk then takes
    // three steps and ends on the statistics page again, so both wraps round the ring are covered.
    frame();
    EXPECT_EQ(shown(), mono::StatsPage::pageName);
    const std::wstring forward[] = {mono::FiguresPage::pageName, mono::OtherPage::pageName,
                                    mono::StatsPage::pageName};
    for (const std::wstring& page : forward) {
        frame(Tiravo::MonoNext);
        EXPECT_EQ(shown(), page);
    }
    const std::wstring backward[] = {mono::OtherPage::pageName, mono::FiguresPage::pageName,
                                     mono::StatsPage::pageName};
    for (const std::wstring& page : backward) {
        frame(Tiravo::MonoPrevious);
        EXPECT_EQ(shown(), page);
    }
}

TEST_F(MonoControls, MenuUpFromTheFirstItemIsExitAppletAndOkEndsTheProgram) {
    frame();
    frame(Tiravo::MonoMenu);
    ASSERT_EQ(shown(), mono::OptionsMenu::pageName);
    EXPECT_EQ(selected(), 0);
    EXPECT_TRUE(frame(Tiravo::MonoPrevious));
    EXPECT_EQ(selected(), 3);
    EXPECT_EQ(app->getActiveMonoPage()->menuItems()[3], L"Exit Applet");
    EXPECT_TRUE(frame(Tiravo::MonoNext)) << "down from the last: the first";
    EXPECT_EQ(selected(), 0);
    // Up once more from the first item to Exit Applet. Only OK there makes the frame return false;
    // the moves through the menu returned true.
    frame(Tiravo::MonoPrevious);
    EXPECT_FALSE(frame(Tiravo::MonoOk));
}

TEST_F(MonoControls, OkOnAudioDeviceOpensTheDeviceMenuAndBackLeadsOutStepByStep) {
    frame(Tiravo::MonoNext);  // from the More figures page
    frame(Tiravo::MonoMenu);
    frame(Tiravo::MonoOk);
    ASSERT_EQ(shown(), mono::AudioDeviceMenu::pageName);
    EXPECT_EQ(selected(), 0) << "the speakers, the default";
    // In a menu this button goes back one level, while on a view page it opens the options. The
    // same press therefore means different things along this path.
    frame(Tiravo::MonoMenu);
    EXPECT_EQ(shown(), mono::OptionsMenu::pageName);
    frame(Tiravo::MonoMenu);
    EXPECT_EQ(shown(), mono::FiguresPage::pageName) << "back to the page the menu was opened on";
    // Choosing a device makes it the default and goes back a step.
    frame(Tiravo::MonoMenu);
    frame(Tiravo::MonoOk);
    // The speakers are already the default, yet choosing them still makes one call to the policy,
    // which the next line counts.
    frame(Tiravo::MonoOk);
    EXPECT_EQ(audio.policy->defaultsSet.size(), 1u);
    EXPECT_EQ(shown(), mono::OptionsMenu::pageName);
}

TEST_F(MonoControls, OkOnTheStatisticsIsQuietModeAndAPressShowsTheLabelsForASecond) {
    frame();
    const std::vector<BYTE> figures = picture();
    frame(Tiravo::MonoOk);
    // The page is looked up by the name of its own class, which is what makes the cast from the
    // base type valid.
    auto* stats = static_cast<mono::StatsPage*>(app->findMonoPage(mono::StatsPage::pageName));
    EXPECT_TRUE(stats->isQuiet());
    // Quiet, with the labels over the bottom: lit only in their band.
    const std::vector<BYTE> labelled = picture();
    for (int y = 0; y < mono::labelBandTop; ++y)
        for (int x = 0; x < Tiravo::MonoWidth; ++x) ASSERT_EQ(labelled[y * Tiravo::MonoWidth + x], 0) << x << ", " << y;
    EXPECT_GT(std::count(labelled.begin(), labelled.end(), 255), 0);
    // Measured from the OK press, as the clock has stood still since then. At 999 ms the labels
    // are still there; the one millisecond more below completes the second and removes them.
    clock.advance(999);
    frame();
    EXPECT_EQ(picture(), labelled);
    clock.advance(1);
    frame();
    const std::vector<BYTE> quiet = picture();
    EXPECT_EQ(std::count(quiet.begin(), quiet.end(), 255), 0) << "the labels gone after a second";
    frame(Tiravo::MonoOk);
    EXPECT_FALSE(stats->isQuiet());
}
