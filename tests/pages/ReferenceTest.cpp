// The program's frames against the straightforward drawing of the same
// states, pixel for pixel: the canvas after every frame and the rows handed
// to the LCD. Both run over one collector; the program acts on the buttons,
// the reference only draws what follows from them.
#include "Canvas.h"
#include "PageFixture.h"
#include "Raster.h"
#include "Reference.h"

#include <cstring>
#include <functional>
#include <memory>
#include <string>

using Tiravo::ButtonState;

namespace {

// The wall clock stands still, so both drawings of a frame show one time.
class StillClock : public FakeClock {
public:
    int64_t wallSeconds() override { return wall; }
    int64_t wall = 1'710'688'029;  // 17 March 2024, 15:07:09 UTC
};

class SameAsReference : public PageFixture {
protected:
    void SetUp() override {
        start();
        info->tick();  // the first collection cycle, before the record is set
        blankRecord();
        reference = std::make_unique<reference::Applet>(app.get());
    }
    void TearDown() override { reference.reset(); }


    // One frame of each; false (with the first difference reported) when
    // the pictures differ.
    void frame(const ButtonState& buttons = ButtonState{}) {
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
        auto rows = app->getCanvas()->toLcdPixels();
        ASSERT_EQ(std::memcmp(rows.get(), reference->exported(), Tiravo::LcdPixelBytes), 0)
            << "frame " << frames << ": exported rows differ";
    }
    void frames_(int count, const ButtonState& buttons = ButtonState{}) {
        for (int i = 0; i < count && !HasFatalFailure(); ++i) frame(buttons);
    }
    static ButtonState press(uint8_t ButtonState::*button) {
        ButtonState b{};
        b.*button = 1;
        return b;
    }

    StillClock still;
    std::unique_ptr<reference::Applet> reference;
    int frames = 0;
};

struct State {
    const char* what;
    std::function<void(SystemStats&)> set;
};

const State recordStates[] = {
    {"blank", [](SystemStats&) {}},
    {"Core Temp, Celsius",
     [](SystemStats& s) {
         s.coreTempRunning = true;
         s.cpuName = L"Test CPU";
         s.cpuSpeed = L"3600.00MHz (100.00 x 36.00)";
         s.cpuVid = 1.25f;
         s.cpuTemp = -5;
     }},
    {"Core Temp, Fahrenheit",
     [](SystemStats& s) {
         s.coreTempRunning = true;
         s.cpuName = L"Test CPU";
         s.cpuSpeed = L"800.00MHz";
         s.cpuVid = 0.9f;
         s.cpuTemp = 140;
         s.isFahrenheit = true;
     }},
    {"Core Temp, a name past the graph",
     [](SystemStats& s) {
         s.coreTempRunning = true;
         s.cpuName = L"AMD Ryzen 9 7950X 16-Core Processor with a long name";
         s.cpuLoad = 80;
     }},
    {"load and memory, full", [](SystemStats& s) { s.cpuLoad = 100; s.ramUsage = 100; }},
    {"load and memory, beyond the ends", [](SystemStats& s) { s.cpuLoad = 150; s.ramUsage = -20; }},
    {"GPU, every figure",
     [](SystemStats& s) {
         s.hasGpu = true;
         s.gpuName = L"Test Card";
         s.gpu = GpuStats{40, 65, 50, 1531000, true, true, true, true};
     }},
    {"GPU, no temperature",
     [](SystemStats& s) {
         s.hasGpu = true;
         s.gpuName = L"Test Card";
         s.gpu = GpuStats{40, 65, 50, 1531000, true, false, true, true};
     }},
    {"GPU, no load",
     [](SystemStats& s) {
         s.hasGpu = true;
         s.gpuName = L"Test Card";
         s.gpu = GpuStats{40, 65, 50, 300000, false, true, true, true};
     }},
    {"GPU, no clock",
     [](SystemStats& s) {
         s.hasGpu = true;
         s.gpuName = L"Test Card";
         s.gpu = GpuStats{100, 65, 100, 0, true, true, false, true};
     }},
    {"GPU, no video memory",
     [](SystemStats& s) {
         s.hasGpu = true;
         s.gpuName = L"AMD card name failed";
         s.gpu = GpuStats{10, 65, 0, 1000, true, true, true, false};
     }},
    {"GPU, nothing read, no name",
     [](SystemStats& s) {
         s.hasGpu = true;
         s.gpu = GpuStats{};
     }},
    {"GPU, a name across the icons",
     [](SystemStats& s) {
         s.hasGpu = true;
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

TEST_F(SameAsReference, EveryRecordStateAndBothBlinkPhases) {
    for (const State& state : recordStates) {
        SCOPED_TRACE(state.what);
        blankRecord();
        state.set(info->stats);
        frames_(2);
        if (HasFatalFailure()) return;
    }
    // An empty battery through a whole blink period, on and off.
    blankRecord();
    info->stats.controllerBattery = BatteryEmpty;
    SCOPED_TRACE("empty battery");
    frames_(20);
}

TEST_F(SameAsReference, HistoriesFromEmptyToFullAndBeyond) {
    SystemStats& s = info->stats;
    s.hasGpu = true;
    s.gpuName = L"Test Card";
    s.coreTempRunning = true;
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

TEST_F(SameAsReference, SelectedChannelsAndQuietMode) {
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

TEST_F(SameAsReference, MenuRoundTripWithEveryTransitionAndAReversal) {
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
