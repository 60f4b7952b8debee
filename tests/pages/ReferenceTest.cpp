// The program's frames against the straightforward drawing of the same
// states, pixel for pixel: the canvas after every frame and the rows handed
// to the LCD. Both run over one collector; the program acts on the buttons,
// the reference only draws what follows from them. Every case runs in
// preview mode, where the canvas's export is compared, and in LCD mode over
// the emulator, where the bytes the device received in each frame are; and
// without the background pictures, so that what lies below the figures and
// the menus' rows is the last picture, and without the frame picture too,
// so that nothing below them is opaque. Each of those runs on four machines
// (the menu pages' own cases on the first): with a graphics card and Core
// Temp, without the card, without Core Temp, and without either. The
// machine decides in every frame whether the record has a card and Core
// Temp's readings; the case decides the figures, which stay in the record,
// unshown, where their source is missing. A change that one panel alone
// makes is then seen without the other panel's changes.
#include "Canvas.h"
#include "MoreFiguresText.h"
#include "PageFixture.h"
#include "Raster.h"
#include "Reference.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

using Tiravo::ButtonState;

namespace {

// The wall clock moves only between frames, so both drawings of a frame
// show one time.
class SteppedClock : public FakeClock {
public:
    int64_t wallSeconds() override { return wall; }
    int64_t wall = 1'710'688'029;  // 17 March 2024, 15:07:09 UTC
};

struct Mode {
    const char* name;
    bool lcd;
    std::vector<uint64_t> missing;  // images that could not be had
};

// What the collector finds on the machine.
struct Machine {
    const char* name;
    bool card;
    bool coreTemp;
};

// For the names ctest shows.
void PrintTo(const Mode& mode, std::ostream* out) { *out << mode.name; }
void PrintTo(const Machine& machine, std::ostream* out) { *out << machine.name; }

const Mode modes[] = {
    {"Preview", false, {}},
    {"Lcd", true, {}},
    {"NoBackgrounds", false, {108, 304}},
    {"NothingOpaqueBelow", true, {108, 107, 304}},
};

const Machine machines[] = {
    {"CardAndCoreTemp", true, true},
    {"NoCard", false, true},
    {"NoCoreTemp", true, false},
    {"Neither", false, false},
};

class SameAsReference : public PageFixture, public testing::WithParamInterface<std::tuple<Mode, Machine>> {
protected:
    static const Mode& mode() { return std::get<0>(GetParam()); }
    static const Machine& machine() { return std::get<1>(GetParam()); }

    void SetUp() override {
        if (mode().lcd) {
            emulator.emplace(L"reference-lcd");
            capture.emplace(L"LCDEMU_CAPTURE_DIR", emulator->dir().file(L"frames"));
            // The frames are compared, not the calls: no log line per call.
            noLog.emplace(L"LCDEMU_LOG", std::nullopt);
        }
        start();
        ASSERT_EQ(app->isLcdMode(), mode().lcd);
        if (!mode().missing.empty()) {
            for (uint64_t id : mode().missing) app->getCanvas()->withholdImage(id);
            for (const wchar_t* name : {L"main", L"Active Audio Device", L"options", L"More figures"})
                app->findPage(name)->loadResources(app->getCanvas());
        }
        info->tick();  // the first collection cycle, before the record is set
        blank();
        reference = std::make_unique<reference::Applet>(app.get());
    }
    void TearDown() override {
        reference.reset();
        app.reset();  // closes the LCD before its folder goes
    }

    // A record that draws little beyond what the machine has: the card's and
    // Core Temp's figures where they are there.
    void blank() {
        blankRecord();
        SystemStats& s = info->stats;
        if (machine().card) {
            s.gpuName = L"Machine's Card";
            s.gpu = GpuStats{30, 55, 20, 1200000, true, true, true, true};
        }
        if (machine().coreTemp) {
            s.cpuName = L"Machine's CPU";
            s.cpuSpeed = L"3400.00MHz (100.00 x 34.00)";
            s.cpuVid = 1.1f;
            s.cpuTemp = 48;
            s.isFahrenheit = false;
        }
    }

    // One frame of each; false (with the first difference reported) when
    // the pictures differ.
    void frame(const ButtonState& buttons = ButtonState{}) {
        info->stats.hasGpu = machine().card;
        info->stats.sensorSourceAnswered = machine().coreTemp;
        bool cycle = info->updated;
        app->runFrame(&buttons);
        info->updated = cycle;
        reference->frame(buttons, false);
        ++frames;

        Tiravo::Picture ours, theirs;
        ASSERT_TRUE(Tiravo::readPicture(app->getCanvas()->getBitmap(), ours));
        ASSERT_TRUE(Tiravo::readPicture(reference->canvas(), theirs));
        for (size_t i = 0; i < ours.pixels.size(); ++i)
            ASSERT_EQ(ours.pixels[i], theirs.pixels[i])
                << "frame " << frames << ": first difference at x " << i % 320 << ", y " << i / 320;
        const std::string rows = handedOver();
        ASSERT_EQ(std::memcmp(rows.data(), reference->exported(), Tiravo::LcdPixelBytes), 0)
            << "frame " << frames << ": the rows for the LCD differ";
        keepPicture(rows);
        // A second passes every fifteenth frame, as at the frame loop's pace.
        if (frames % 15 == 0) ++wallClock.wall;
    }
    void frames_(int count, const ButtonState& buttons = ButtonState{}) {
        for (int i = 0; i < count && !HasFatalFailure(); ++i) frame(buttons);
    }
    static ButtonState press(uint8_t ButtonState::*button) {
        ButtonState b{};
        if (button) b.*button = 1;
        return b;
    }
    // With PENDRAVINE_PICTURES naming a folder, each frame's rows go there
    // (raw BGRA, 320 x 240), to be looked at.
    void keepPicture(const std::string& rows) const {
        const char* dir = std::getenv("PENDRAVINE_PICTURES");
        if (!dir || !*dir) return;
        const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(test->test_suite_name()) + "." + test->name();
        for (char& c : name)
            if (c == '/') c = '_';
        char number[16];
        std::snprintf(number, sizeof number, "-%04d.bgra", frames);
        const std::string path = std::string(dir) + "\\" + name + number;  // an ASCII path
        testsupport::writeFile(std::wstring(path.begin(), path.end()), rows);
    }
    // The bytes of this frame: those the emulator received, or the canvas's export.
    std::string handedOver() {
        if (!emulator) {
            auto rows = app->getCanvas()->toLcdPixels();
            return std::string(reinterpret_cast<const char*>(rows.get()), Tiravo::LcdPixelBytes);
        }
        wchar_t name[32];
        std::swprintf(name, 32, L"frame-%06d.bgra", frames);
        auto bytes = testsupport::readFile(emulator->dir().file(L"frames\\") + name);
        if (!bytes || bytes->size() != Tiravo::LcdPixelBytes) {
            ADD_FAILURE() << "frame " << frames << ": no picture reached the LCD";
            return std::string(Tiravo::LcdPixelBytes, '\0');
        }
        return *bytes;
    }
    // Output devices beside the speakers, named "Output 1", "Output 2", ...
    void addOutputs(int count) {
        for (int i = 0; i < count; ++i) {
            const std::wstring n = std::to_wstring(audio.enumerator->outputs.size());
            audio.addOutput(L"{out" + n + L"}", {0.5f, 0.5f});
            audio.enumerator->outputs.back()->name = L"Output " + n;
        }
    }

    std::optional<testsupport::ScriptedLcd> emulator;
    std::optional<testsupport::EnvVar> capture;
    std::optional<testsupport::EnvVar> noLog;
    SteppedClock wallClock;
    std::unique_ptr<reference::Applet> reference;
    int frames = 0;
};

// The menu pages show no figure of the record, so their cases run on one
// machine; the main page sliding in and out is compared on every machine.
class MenusSameAsReference : public SameAsReference {};

std::string caseName(const testing::TestParamInfo<SameAsReference::ParamType>& info) {
    return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(, SameAsReference, testing::Combine(testing::ValuesIn(modes), testing::ValuesIn(machines)),
                         caseName);
INSTANTIATE_TEST_SUITE_P(, MenusSameAsReference,
                         testing::Combine(testing::ValuesIn(modes), testing::Values(machines[0])), caseName);

struct State {
    const char* what;
    std::function<void(SystemStats&)> set;
};

const State recordStates[] = {
    {"the machine's own figures", [](SystemStats&) {}},
    {"Core Temp, Celsius",
     [](SystemStats& s) {
         s.cpuName = L"Test CPU";
         s.cpuSpeed = L"3600.00MHz (100.00 x 36.00)";
         s.cpuVid = 1.25f;
         s.cpuTemp = -5;
     }},
    {"Core Temp, Fahrenheit",
     [](SystemStats& s) {
         s.cpuName = L"Test CPU";
         s.cpuSpeed = L"800.00MHz";
         s.cpuVid = 0.9f;
         s.cpuTemp = 140;
         s.isFahrenheit = true;
     }},
    {"Core Temp, a name past the graph",
     [](SystemStats& s) {
         s.cpuName = L"AMD Ryzen 9 7950X 16-Core Processor with a long name";
         s.cpuLoad = 80;
     }},
    {"load and memory, full", [](SystemStats& s) { s.cpuLoad = 100; s.ramUsage = 100; }},
    {"load and memory, beyond the ends", [](SystemStats& s) { s.cpuLoad = 150; s.ramUsage = -20; }},
    {"GPU, every figure",
     [](SystemStats& s) {
         s.gpuName = L"Test Card";
         s.gpu = GpuStats{40, 65, 50, 1531000, true, true, true, true};
     }},
    {"GPU, no temperature",
     [](SystemStats& s) {
         s.gpuName = L"Test Card";
         s.gpu = GpuStats{40, 65, 50, 1531000, true, false, true, true};
     }},
    {"GPU, no load",
     [](SystemStats& s) {
         s.gpuName = L"Test Card";
         s.gpu = GpuStats{40, 65, 50, 300000, false, true, true, true};
     }},
    {"GPU, no clock",
     [](SystemStats& s) {
         s.gpuName = L"Test Card";
         s.gpu = GpuStats{100, 65, 100, 0, true, true, false, true};
     }},
    {"GPU, no video memory",
     [](SystemStats& s) {
         s.gpuName = L"AMD card name failed";
         s.gpu = GpuStats{10, 65, 0, 1000, true, true, true, false};
     }},
    {"GPU, nothing read, no name",
     [](SystemStats& s) {
         s.gpuName.clear();
         s.gpu = GpuStats{};
     }},
    {"GPU, a name across the icons",
     [](SystemStats& s) {
         s.gpuName = L"NVIDIA GeForce RTX 4090 Laptop GPU with a long name";
         s.gpu = GpuStats{40, 65, 50, 1531000, true, true, true, true};
         s.controllerBattery = BatteryFull;
         s.micMuted = true;
     }},
    {"mail unreadable", [](SystemStats& s) { s.unreadMail = -1; }},
    {"mail 12", [](SystemStats& s) { s.unreadMail = 12; }},
    {"volumes", [](SystemStats& s) { s.volumeLeft = 40; s.volumeRight = 70; s.volumeMaster = 55; }},
    {"volumes full", [](SystemStats& s) { s.volumeLeft = 100; s.volumeRight = 100; s.volumeMaster = 100; }},
    {"muted", [](SystemStats& s) { s.muted = true; s.micMuted = true; }},
    {"controller full", [](SystemStats& s) { s.controllerBattery = BatteryFull; }},
    {"controller medium", [](SystemStats& s) { s.controllerBattery = BatteryMedium; }},
    {"controller low", [](SystemStats& s) { s.controllerBattery = BatteryLow; }},
    {"controller wired", [](SystemStats& s) { s.controllerBattery = Wired; }},
    {"controller unknown", [](SystemStats& s) { s.controllerBattery = 99; }},
};

}  // namespace

TEST_P(SameAsReference, EveryRecordStateAndBothBlinkPhases) {
    for (const State& state : recordStates) {
        SCOPED_TRACE(state.what);
        blank();
        state.set(info->stats);
        frames_(2);
        if (HasFatalFailure()) return;
    }
    // An empty battery through a whole blink period, on and off.
    blank();
    info->stats.controllerBattery = BatteryEmpty;
    SCOPED_TRACE("empty battery");
    frames_(20);
}

namespace {

// Figures past each threshold, in each unit and clock form, and the
// preferences changing under a still record.
struct PreferenceState {
    const char* what;
    std::function<void(SystemStats&)> set;
    std::function<void(Preferences&)> choose;
};

void everyFigure(SystemStats& s, int32_t cpuTemp, uint32_t gpuTemp, int32_t percent) {
    s.cpuName = L"Test CPU";
    s.cpuSpeed = L"3600.00MHz (100.00 x 36.00)";
    s.cpuVid = 1.25f;
    s.cpuTemp = cpuTemp;
    s.cpuLoad = percent;
    s.ramUsage = percent;
    s.gpuName = L"Test Card";
    s.gpu = GpuStats{static_cast<uint32_t>(percent), gpuTemp, static_cast<uint32_t>(percent), 1531000, true, true, true, true};
}

const PreferenceState preferenceStates[] = {
    {"below every threshold", [](SystemStats& s) { everyFigure(s, 60, 60, 50); }, [](Preferences&) {}},
    {"warm", [](SystemStats& s) { everyFigure(s, 90, 85, 93); }, [](Preferences&) {}},
    {"hot", [](SystemStats& s) { everyFigure(s, 97, 95, 98); }, [](Preferences&) {}},
    {"hot falling back a little: still hot", [](SystemStats& s) { everyFigure(s, 94, 89, 96); }, [](Preferences&) {}},
    {"and further: warm", [](SystemStats& s) { everyFigure(s, 92, 87, 94); }, [](Preferences&) {}},
    {"hot with warnings off", [](SystemStats& s) { everyFigure(s, 97, 95, 98); },
     [](Preferences& p) { p.warningColours = false; }},
    {"own thresholds", [](SystemStats& s) { everyFigure(s, 60, 60, 50); },
     [](Preferences& p) {
         p.cpuTemperature = {50, 55};
         p.gpuTemperature = {60, 70};
         p.cpuLoad = {40, 45};
         p.memory = {50, 100};
         p.videoMemory = {10, 20};
     }},
    {"Fahrenheit", [](SystemStats& s) { everyFigure(s, 60, 60, 50); },
     [](Preferences& p) { p.temperatureUnit = TemperatureUnit::Fahrenheit; }},
    {"Fahrenheit, hot", [](SystemStats& s) { everyFigure(s, 97, 95, 98); },
     [](Preferences& p) { p.temperatureUnit = TemperatureUnit::Fahrenheit; }},
    {"Core Temp in Fahrenheit, warm by its Celsius", [](SystemStats& s) {
         everyFigure(s, 190, 60, 50);  // 87.8 °C
         s.isFahrenheit = true;
     }, [](Preferences&) {}},
    {"Core Temp in Fahrenheit shown in Celsius", [](SystemStats& s) {
         everyFigure(s, 140, 60, 50);
         s.isFahrenheit = true;
     }, [](Preferences& p) { p.temperatureUnit = TemperatureUnit::Celsius; }},
    {"24-hour clock", [](SystemStats& s) { everyFigure(s, 60, 60, 50); }, [](Preferences& p) { p.clock24Hour = true; }},
    {"the date in the user's language", [](SystemStats& s) { everyFigure(s, 60, 60, 50); },
     [](Preferences& p) { p.localDate = true; }},
    {"the user's language, 24-hour", [](SystemStats& s) { everyFigure(s, 60, 60, 50); },
     [](Preferences& p) {
         p.localDate = true;
         p.clock24Hour = true;
     }},
};

}  // namespace

TEST_P(SameAsReference, WarningColoursUnitsAndClockForms) {
    for (const PreferenceState& state : preferenceStates) {
        SCOPED_TRACE(state.what);
        Preferences chosen;
        state.choose(chosen);
        info->setPreferences(chosen);
        blank();
        state.set(info->stats);
        frames_(2);
        if (HasFatalFailure()) return;
    }
}

TEST_P(SameAsReference, PreferencesChangingUnderStillFigures) {
    everyFigure(info->stats, 97, 95, 98);
    frames_(2);
    Preferences chosen;
    for (auto change : std::initializer_list<std::function<void(Preferences&)>>{
             [](Preferences& p) { p.temperatureUnit = TemperatureUnit::Fahrenheit; },
             [](Preferences& p) { p.clock24Hour = true; },
             [](Preferences& p) { p.warningColours = false; },
             [](Preferences& p) { p.warningColours = true; },
             [](Preferences& p) { p.cpuTemperature = {98, 99}; },
         }) {
        change(chosen);
        info->setPreferences(chosen);
        frames_(2);
        if (HasFatalFailure()) return;
    }
}

TEST_P(SameAsReference, HistoriesFromEmptyToFullAndBeyond) {
    SystemStats& s = info->stats;
    s.gpuName = L"Test Card";
    s.cpuName = L"Test CPU";
    for (int cycle = 0; cycle < 215 && !HasFatalFailure(); ++cycle) {
        // Every height from 0 to 100 on both graphs, the GPU's reversed.
        s.cpuLoad = (cycle * 7) % 101;
        s.ramUsage = cycle % 101;
        s.gpu = GpuStats{static_cast<uint32_t>(100 - (cycle * 3) % 101), 60, static_cast<uint32_t>(cycle % 50),
                         1000000, true, true, true, cycle % 9 != 0};
        info->updated = cycle % 3 != 2;  // now and then a frame without a new cycle
        frame();
    }
}

TEST_P(SameAsReference, SelectedChannelsAndQuietMode) {
    info->stats.volumeLeft = 30;
    info->stats.volumeRight = 60;
    info->stats.volumeMaster = 45;
    frame();
    frame(press(&ButtonState::right));  // left channel
    ButtonState up{};
    up.upHeld = 1;
    frames_(3, up);
    frame(press(&ButtonState::right));  // right channel
    ButtonState down{};
    down.downHeld = 1;
    frames_(3, down);
    frame(press(&ButtonState::ok));  // quiet
    frames_(3);
    frame(press(&ButtonState::ok));
    frame(press(&ButtonState::right));  // none
    frames_(2);
}

TEST_P(SameAsReference, MenuRoundTripWithEveryTransitionAndAReversal) {
    info->stats.cpuLoad = 50;
    info->stats.unreadMail = 3;
    frames_(2);
    struct Step {
        const char* what;
        uint8_t ButtonState::*button;  // null: no button
        int frames;                    // after the press
    };
    const Step steps[] = {
        {"to the device list", &ButtonState::menu, 11},
        {"cursor down", &ButtonState::down, 1},
        {"to the options", &ButtonState::right, 11},
        {"options cursor", &ButtonState::down, 1},
        {"back to the device list", &ButtonState::left, 11},
        {"home", &ButtonState::menu, 11},
        {"to the device list again", &ButtonState::menu, 3},
        {"turned back halfway", &ButtonState::cancel, 11},
        {"options by way of the list", &ButtonState::menu, 11},
        {"", &ButtonState::right, 4},
        {"home from the options mid-slide", &ButtonState::menu, 11},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        frame(press(step.button));
        frames_(step.frames);
        if (HasFatalFailure()) return;
        // The statistics go on changing behind the menus.
        info->stats.cpuLoad = (info->stats.cpuLoad + 17) % 101;
        info->updated = true;
    }
}

TEST_P(SameAsReference, TheClockMovesOnOverAnOtherwiseStillPicture) {
    // Nothing but the wall clock changes: a second, a minute, an hour, a day.
    for (int64_t step : {1, 1, 59, 3600, 86'400}) {
        SCOPED_TRACE(step);
        frame();
        wallClock.wall += step;
        frame();
        if (HasFatalFailure()) return;
    }
}

TEST_P(SameAsReference, NewSamplesAtAnUnchangedLoadFillTheHistoryAndScrollIt) {
    SystemStats& s = info->stats;
    s.cpuLoad = 40;
    s.ramUsage = 30;
    s.gpuName = L"Test Card";
    s.gpu = GpuStats{25, 60, 10, 1000000, true, true, true, true};
    frame();
    // 201 columns fill, then the oldest drop off: the 1st after 202 samples.
    for (int cycle = 0; cycle < 206 && !HasFatalFailure(); ++cycle) {
        if (cycle == 100) s.cpuLoad = 0;  // a flat floor line from the middle on
        info->updated = true;
        frame();
    }
}

TEST_P(SameAsReference, TheMasterVolumeNumberChangingAlone) {
    for (int volume : {0, 7, 45, 100, 99}) {
        info->stats.volumeMaster = volume;
        frame();
        if (HasFatalFailure()) return;
    }
    // With a channel selected it shows that channel's figure; the master's
    // change then shows nowhere.
    frame(press(&ButtonState::right));
    info->stats.volumeMaster = 3;
    frame();
    info->stats.volumeLeft = 12;
    frame();
}

TEST_P(SameAsReference, QuietModeIsKeptAcrossAMenuVisit) {
    info->stats.cpuLoad = 30;
    frame(press(&ButtonState::ok));  // quiet
    frames_(2);
    frame(press(&ButtonState::menu));
    frames_(11);
    frame(press(&ButtonState::menu));  // home: still quiet
    frames_(11);
    info->stats.cpuLoad = 90;
    info->updated = true;
    frames_(2);
    frame(press(&ButtonState::ok));  // and out again to the figures
    frames_(2);
}

TEST_P(MenusSameAsReference, TheOptionsCursorDownToExitAppletAndAHorizontalSlideReversed) {
    frame();
    const std::pair<uint8_t ButtonState::*, int> steps[] = {
        {&ButtonState::menu, 11},  {&ButtonState::right, 11}, {&ButtonState::down, 1},
        {&ButtonState::down, 2},   {&ButtonState::up, 1},     {&ButtonState::down, 1},
        {&ButtonState::left, 3},   {&ButtonState::right, 11},  // turned back a third of the way
        {&ButtonState::right, 0},  {&ButtonState::left, 5},    // from the options and back halfway
        {&ButtonState::right, 11}, {&ButtonState::menu, 11},
    };
    for (auto [button, after] : steps) {
        frame(press(button));
        frames_(after);
        if (HasFatalFailure()) return;
    }
}

TEST_P(MenusSameAsReference, MoreDevicesThanRowsWithTheCursorAwayFromTheDefault) {
    addOutputs(8);  // nine in all, seven rows show
    audio.enumerator->defaultOutput = 2;
    frame();
    frame(press(&ButtonState::menu));
    frames_(11);
    SCOPED_TRACE("down to the last device and up again");
    for (int i = 0; i < 9 && !HasFatalFailure(); ++i) {
        frame(press(&ButtonState::down));
        frame();
    }
    for (int i = 0; i < 9 && !HasFatalFailure(); ++i) frame(press(&ButtonState::up));
    frames_(2);
    for (int i = 0; i < 3; ++i) frame(press(&ButtonState::down));
    frame(press(&ButtonState::ok));  // the fourth device becomes the default
    frames_(11);
    if (HasFatalFailure()) return;
    ASSERT_EQ(audio.policy->defaultsSet.size(), 1u);

    // Each visit below changes one thing only against the last picture of
    // the list: the mark, the mark again, the names, the number of rows.
    SCOPED_TRACE("the default mark moved to the cursor's last row");
    frame(press(&ButtonState::menu));
    frames_(11);
    frame(press(&ButtonState::down));
    frame(press(&ButtonState::down));  // the cursor on the sixth
    frame(press(&ButtonState::menu));
    frames_(11);
    audio.enumerator->defaultOutput = 5;  // changed elsewhere in the system
    frame(press(&ButtonState::menu));
    frames_(11);
    frame(press(&ButtonState::menu));
    frames_(11);

    SCOPED_TRACE("rows renamed between visits");
    audio.enumerator->outputs[1]->name = L"Headphones with a new name";
    audio.enumerator->outputs[5]->name = L"Output";
    frame(press(&ButtonState::menu));
    frames_(11);
    frame(press(&ButtonState::menu));
    frames_(11);

    SCOPED_TRACE("rows gone between visits");
    audio.enumerator->outputs.erase(audio.enumerator->outputs.begin() + 6, audio.enumerator->outputs.end());
    frame(press(&ButtonState::menu));
    frames_(11);
    frame(press(&ButtonState::up));
    frame(press(&ButtonState::menu));
    frames_(11);

    SCOPED_TRACE("no device left");
    audio.enumerator->outputs.clear();
    audio.enumerator->defaultOutput = -1;
    frame(press(&ButtonState::menu));
    frames_(11);
    frame(press(&ButtonState::down));
    frame(press(&ButtonState::ok));
    frames_(11);
}

namespace {

// The More figures page, on one machine: its figures are its own.
class MoreFiguresSameAsReference : public SameAsReference {
protected:
    // To the page: Cancel and the slide.
    void open() {
        frame();
        frame(press(&ButtonState::cancel));
        frames_(11);
    }
    static MoreFigures figures(std::vector<int32_t> loads) {
        MoreFigures f;
        f.processorLoads = std::move(loads);
        f.hasNetwork = true;
        f.receiveRate = 1'500'000;
        f.sendRate = 40'000;
        for (size_t i = 0; i < 40; ++i) {
            f.receiveHistory[i] = 1'500'000 - i * 30'000;
            f.sendHistory[i] = (i % 7) * 9'000;
        }
        f.historyCount = 40;
        f.hasDisks = true;
        f.readRate = 12'345'678;
        f.writeRate = 900;
        f.programs = MoreFigures::Programs::Shown;
        f.programCount = 3;
        f.busiest = {BusyProgram{L"game.exe", 61}, BusyProgram{L"Pendravine.exe", 5}, BusyProgram{L"svchost.exe", 1}};
        f.uptimeMs = 3'723'000;
        return f;
    }
};

INSTANTIATE_TEST_SUITE_P(, MoreFiguresSameAsReference,
                         testing::Combine(testing::ValuesIn(modes), testing::Values(machines[0])), caseName);

struct FigureState {
    const char* what;
    std::function<void(MoreFigures&)> set;
};

const FigureState figureStates[] = {
    {"one processor", [](MoreFigures& f) { f.processorLoads = {100}; }},
    {"four, idle to full", [](MoreFigures& f) { f.processorLoads = {0, 1, 50, 100}; }},
    {"fifteen", [](MoreFigures& f) { f.processorLoads = loadRamp(15); }},
    {"sixty-four, one bar each", [](MoreFigures& f) { f.processorLoads = loadRamp(64); }},
    {"sixty-five, two a bar", [](MoreFigures& f) { f.processorLoads = loadRamp(65); }},
    {"a thousand", [](MoreFigures& f) { f.processorLoads = loadRamp(1000); }},
    {"loads beyond the ends", [](MoreFigures& f) { f.processorLoads = {-20, 150, 99, 101}; }},
    {"no per-processor figures", [](MoreFigures& f) { f.processorLoads.clear(); }},
    {"one processor's load moves", [](MoreFigures& f) { f.processorLoads[7] = 90; }},
    {"no network", [](MoreFigures& f) { f.hasNetwork = false; }},
    {"network idle, no history", [](MoreFigures& f) {
         f.receiveRate = f.sendRate = 0;
         f.receiveHistory.fill(0);
         f.sendHistory.fill(0);
         f.historyCount = 0;
     }},
    {"network bytes", [](MoreFigures& f) { f.receiveRate = 512; f.sendRate = 999; }},
    {"network gigabytes, a full history with a spike", [](MoreFigures& f) {
         f.receiveRate = 3'000'000'000;
         f.sendRate = 1'000'000'000'000;
         for (size_t i = 0; i < rateHistoryLength; ++i) {
             f.receiveHistory[i] = i * 20'000'000;
             f.sendHistory[i] = i == 75 ? 90'000'000'000 : 1'000;
         }
         f.historyCount = rateHistoryLength;
     }},
    {"send rate alone changes", [](MoreFigures& f) { f.sendRate = 41'000; }},
    {"no disk figures", [](MoreFigures& f) { f.hasDisks = false; }},
    {"disks idle", [](MoreFigures& f) { f.readRate = f.writeRate = 0; }},
    {"disks fast", [](MoreFigures& f) { f.readRate = 2'100'000'000; f.writeRate = 750'000'000; }},
    {"programs measuring", [](MoreFigures& f) { f.programs = MoreFigures::Programs::Measuring; }},
    {"programs unavailable", [](MoreFigures& f) { f.programs = MoreFigures::Programs::Unavailable; }},
    {"programs not watched", [](MoreFigures& f) { f.programs = MoreFigures::Programs::NotWatched; }},
    {"all idle", [](MoreFigures& f) { f.programCount = 0; }},
    {"one program", [](MoreFigures& f) { f.programCount = 1; }},
    {"long and odd names, a full machine", [](MoreFigures& f) {
         const wchar_t odd[] = L"tab\there\x01?\x4E2D\x6587.exe";
         f.busiest = {BusyProgram{programName(L"AVeryLongProgramNameThatGoesOnAndOnAndOnPastThePanel.exe", 56), 1000},
                      BusyProgram{programName(odd, std::size(odd) - 1), 999},
                      BusyProgram{programName(nullptr, 0), 0}};
     }},
    {"a share changes alone", [](MoreFigures& f) { f.busiest[1].tenths = 62; }},
    {"uptime zero", [](MoreFigures& f) { f.uptimeMs = 0; }},
    {"uptime a day", [](MoreFigures& f) { f.uptimeMs = 86'400'000; }},
    {"uptime years", [](MoreFigures& f) { f.uptimeMs = 999ull * 86'400'000 + 86'399'999; }},
};

}  // namespace

TEST_P(MoreFiguresSameAsReference, EveryFigureStateReachesThePicture) {
    open();
    MoreFigures& more = info->stats.more;
    more = figures(loadRamp(15));
    frames_(2);
    for (const FigureState& state : figureStates) {
        SCOPED_TRACE(state.what);
        MoreFigures before = more;
        state.set(more);
        frames_(2);
        if (HasFatalFailure()) return;
        more = before;  // each state against the same picture
        frame();
    }
}

TEST_P(MoreFiguresSameAsReference, ProcessorBarsPastTheirThresholdsAndTheChoiceChangingAlone) {
    open();
    MoreFigures& more = info->stats.more;
    more = figures({50, 89, 90, 96, 97, 100, 20, 98});
    frames_(2);
    // Falling back a little keeps the level, further gives it up.
    more.processorLoads = {50, 89, 89, 95, 96, 100, 20, 87};
    frames_(2);
    Preferences chosen;
    chosen.warningColours = false;
    info->setPreferences(chosen);
    frames_(2);
    chosen.warningColours = true;
    chosen.cpuLoad = {40, 60};
    info->setPreferences(chosen);
    frames_(2);
    // Two a bar past 64: the bars' levels start afresh.
    more.processorLoads = loadRamp(100);
    frames_(2);
}

TEST_P(MoreFiguresSameAsReference, HistoriesScrollAndRescaleEverySecond) {
    open();
    MoreFigures& more = info->stats.more;
    more = figures(loadRamp(8));
    more.historyCount = 0;
    for (int second = 0; second < 170 && !HasFatalFailure(); ++second) {
        const uint64_t rate = second % 40 == 39 ? 80'000'000 : static_cast<uint64_t>(second) * 1'000;
        std::memmove(more.receiveHistory.data() + 1, more.receiveHistory.data(), (rateHistoryLength - 1) * 8);
        std::memmove(more.sendHistory.data() + 1, more.sendHistory.data(), (rateHistoryLength - 1) * 8);
        more.receiveHistory[0] = more.receiveRate = rate;
        more.sendHistory[0] = more.sendRate = rate / 3;
        more.historyCount = std::min<size_t>(more.historyCount + 1, rateHistoryLength);
        more.uptimeMs += 1000;
        more.processorLoads[second % 8] = second % 101;
        frame();
    }
}

TEST_P(MoreFiguresSameAsReference, CancelThereAndBackMenuBackAndASlideTurnedHalfway) {
    info->stats.more = figures(loadRamp(4));
    const std::pair<uint8_t ButtonState::*, int> steps[] = {
        {&ButtonState::cancel, 11},  // to the page, from the right
        {&ButtonState::cancel, 11},  // back, from the left
        {&ButtonState::cancel, 11},
        {&ButtonState::menu, 11},    // Menu leads back too
        {&ButtonState::cancel, 4},
        {&ButtonState::cancel, 11},  // turned back on the way
        {&ButtonState::menu, 11},    // the statistics page's Menu still opens the device list
        {&ButtonState::menu, 11},
        {&ButtonState::ok, 1},       // quiet: Cancel does nothing
        {&ButtonState::cancel, 3},
        {&ButtonState::ok, 1},
    };
    frame();
    for (auto [button, after] : steps) {
        frame(press(button));
        for (int i = 0; i < after && !HasFatalFailure(); ++i) {
            info->stats.more.uptimeMs += 70;  // the figures go on behind the slides
            frame();
        }
        if (HasFatalFailure()) return;
    }
}
