#include "LcdDevice.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using testsupport::EnvVar;
using testsupport::LcdRegistration;

namespace {

// Renders the flags of one poll as text: pressed buttons in capitals,
// buttons only held in small letters, e.g. "Ok d".
std::string flags(const Tiravo::ButtonState& s) {
    static const char* const names[] = {"up", "right", "down", "left", "menu", "ok", "cancel"};
    const uint8_t* pressed = reinterpret_cast<const uint8_t*>(&s);
    const uint8_t* held = pressed + Tiravo::ButtonCount;
    std::string out;
    for (int i = 0; i < Tiravo::ButtonCount; ++i) {
        if (!held[i] && !pressed[i]) continue;
        std::string name = names[i];
        if (pressed[i]) name[0] = static_cast<char>(name[0] - 'a' + 'A');
        if (pressed[i] && !held[i]) name += "!";  // pressed but not held: never valid
        if (!out.empty()) out += ' ';
        out += name;
    }
    return out;
}

class EmulatedLcd : public testing::Test {
protected:
    testsupport::ScriptedLcd lcd{L"lcddevice"};
};

}  // namespace

TEST_F(EmulatedLcd, PressedIsTheRisingEdgeBetweenPolls) {
    struct Case {
        const wchar_t* schedule;
        std::vector<std::string> frames;  // flags seen by the poll of frames 1, 2, ...
    };
    const Case cases[] = {
        {L"ok@2-6", {"", "Ok", "ok", "ok", "ok", "ok", ""}},
        {L"up+down@3", {"", "", "Up Down", ""}},
        {L"left@2,left@4", {"", "Left", "", "Left", ""}},
        {L"cancel@1-3,menu@2", {"Cancel", "Menu cancel", "cancel", ""}},
        {L"right@1-2,right@3", {"Right", "right", "right", ""}},  // no release in between: no new press
    };
    for (const Case& c : cases) {
        EnvVar buttons(L"LCDEMU_BUTTONS", c.schedule);
        Tiravo::LcdDevice device;
        ASSERT_TRUE(device.init());
        std::vector<std::string> seen;
        for (size_t frame = 0; frame < c.frames.size(); ++frame) {
            device.poll();
            seen.push_back(flags(*device.buttons()));
            device.update();
        }
        device.shutdown();
        EXPECT_EQ(seen, c.frames) << testsupport::toUtf8(c.schedule);
    }
}

TEST_F(EmulatedLcd, ARepeatingScheduleStartsOverEveryNFrames) {
    EnvVar buttons(L"LCDEMU_BUTTONS", L"ok@2");
    EnvVar repeat(L"LCDEMU_REPEAT", L"3");
    Tiravo::LcdDevice device;
    ASSERT_TRUE(device.init());
    std::vector<std::string> seen;
    for (int frame = 1; frame <= 8; ++frame) {
        device.poll();
        seen.push_back(flags(*device.buttons()));
        device.update();
    }
    device.shutdown();
    EXPECT_EQ(seen, (std::vector<std::string>{"", "Ok", "", "", "Ok", "", "", "Ok"}));
}

TEST_F(EmulatedLcd, ASecondPollInTheSameFrameSeesTheButtonHeldOnly) {
    EnvVar buttons(L"LCDEMU_BUTTONS", L"ok+menu@1-2");
    Tiravo::LcdDevice device;
    ASSERT_TRUE(device.init());
    device.poll();
    EXPECT_EQ(flags(*device.buttons()), "Menu Ok");
    device.poll();
    EXPECT_EQ(flags(*device.buttons()), "menu ok");
    device.update();
    device.poll();
    EXPECT_EQ(flags(*device.buttons()), "menu ok");
    device.shutdown();
}

TEST_F(EmulatedLcd, OpensTheColourLcdAsPendravine) {
    Tiravo::LcdDevice device;
    ASSERT_TRUE(device.init());
    EXPECT_TRUE(device.isConnected());
    device.shutdown();
    auto calls = lcd.calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front().call, "init");
    EXPECT_EQ(calls.front().rest, "name=\"Pendravine\" type=2 -> 1");
    EXPECT_EQ(calls.back().call, "shutdown");
}

TEST_F(EmulatedLcd, HandsEachPictureToTheLcd) {
    EnvVar capture(L"LCDEMU_CAPTURE_DIR", lcd.dir().file(L"frames"));
    Tiravo::LcdDevice device;
    ASSERT_TRUE(device.init());
    auto pixels = std::make_unique<BYTE[]>(307200);
    for (size_t i = 0; i < 307200; ++i) pixels[i] = static_cast<BYTE>(i % 251);
    device.setBackground(std::move(pixels));
    device.update();
    device.shutdown();
    auto frame = testsupport::readFile(lcd.dir().file(L"frames\\frame-000001.bgra"));
    ASSERT_TRUE(frame);
    ASSERT_EQ(frame->size(), 307200u);
    EXPECT_EQ(static_cast<BYTE>((*frame)[1000]), 1000 % 251);
    EXPECT_EQ(static_cast<BYTE>((*frame)[307199]), 307199 % 251);
}

TEST_F(EmulatedLcd, ShutdownWithoutConnectionCallsNothing) {
    EnvVar refuse(L"LCDEMU_INIT", L"refuse");
    Tiravo::LcdDevice device;
    EXPECT_FALSE(device.init());
    device.shutdown();
    auto calls = lcd.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].rest, "name=\"Pendravine\" type=2 -> 0");
}

TEST(LcdDeviceDiscovery, AnUnusableRegistrationMeansNoLcd) {
    testsupport::RegistryValue value(
        HKEY_LOCAL_MACHINE, L"SOFTWARE\\Classes\\CLSID\\{D0E790A5-01A7-49AE-AE0B-E986BDD0C21B}\\ServerBinary", L"");

    value.remove();
    EXPECT_FALSE(Tiravo::LcdDevice().init()) << "no value";

    value.setString(testsupport::binFile(L"NoSuchLcd.dll"));
    EXPECT_FALSE(Tiravo::LcdDevice().init()) << "missing library";

    value.setString(testsupport::binFile(L"LcdNoInit.dll"));
    EXPECT_FALSE(Tiravo::LcdDevice().init()) << "library without LogiLcdInit";

    DWORD number = 7;
    value.setRaw(REG_DWORD, &number, sizeof number);
    EXPECT_FALSE(Tiravo::LcdDevice().init()) << "value is not text";

    // A full 520-byte value without a terminator is read safely.
    std::wstring full(260, L'x');
    value.setRaw(REG_SZ, full.data(), 520);
    EXPECT_FALSE(Tiravo::LcdDevice().init()) << "unterminated value";
}

TEST(LcdDeviceDiscovery, MissingEntryPointsOtherThanInitDoNothing) {
    LcdRegistration lcd;
    lcd.useLibrary(testsupport::binFile(L"LcdInitOnly.dll"));
    Tiravo::LcdDevice device;
    ASSERT_TRUE(device.init());
    device.poll();
    EXPECT_EQ(flags(*device.buttons()), "");
    device.setBackground(std::make_unique<BYTE[]>(307200));
    device.update();
    device.shutdown();
}
