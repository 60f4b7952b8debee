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
    EXPECT_TRUE(device.isOpen());
    device.shutdown();
    auto calls = lcd.calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front().call, "init");
    EXPECT_EQ(calls.front().rest, "name=\"Pendravine\" type=3 -> 1");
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

TEST_F(EmulatedLcd, OneSessionTellsWhichKindsArePluggedIn) {
    struct Case {
        const wchar_t* lcds;
        bool colour, mono;
    };
    for (const Case& c : {Case{L"colour", true, false}, Case{L"mono", false, true}, Case{L"both", true, true},
                          Case{L"none", false, false}}) {
        EnvVar lcds(L"LCDEMU_LCDS", c.lcds);
        Tiravo::LcdDevice device;
        ASSERT_TRUE(device.init()) << "the session opens whatever is plugged in";
        EXPECT_EQ(device.sdkReportsConnected(), c.colour) << testsupport::toUtf8(c.lcds);
        EXPECT_EQ(device.sdkReportsMono(), c.mono) << testsupport::toUtf8(c.lcds);
        device.shutdown();
    }
}

TEST_F(EmulatedLcd, EitherLcdIsPluggedAndPulledByUpdatesAndBadEventsAreSaid) {
    // Updates are counted from the library's loading: this test's process
    // loads it here.
    EnvVar plug(L"LCDEMU_PLUG", L"mono+@1, colour-@2, mono-@4, colour+@4, bogus, mono@3, mono+@36000000ms");
    Tiravo::LcdDevice device;
    ASSERT_TRUE(device.init());
    std::vector<std::string> seen;
    for (int update = 0; update <= 5; ++update) {
        seen.push_back(std::string(device.sdkReportsConnected() ? "C" : "-") + (device.sdkReportsMono() ? "M" : "-"));
        device.update();
    }
    device.shutdown();
    EXPECT_EQ(seen, (std::vector<std::string>{"C-", "CM", "-M", "-M", "C-", "C-"}));
    std::vector<std::string> said;
    for (const auto& c : lcd.calls())
        if (c.call == "bad-plug-item" || c.call == "plugged" || c.call == "pulled") said.push_back(c.call + " " + c.rest);
    EXPECT_EQ(said, (std::vector<std::string>{"bad-plug-item \"bogus\"", "bad-plug-item \"mono@3\"", "plugged mono",
                                              "pulled colour", "plugged colour", "pulled mono"}));

    // By time: 7 ms after the loading is long past, though six updates are not seven.
    EnvVar byTime(L"LCDEMU_PLUG", L"mono+@7ms");
    Sleep(20);
    Tiravo::LcdDevice again;
    ASSERT_TRUE(again.init());
    EXPECT_TRUE(again.sdkReportsMono());
    again.shutdown();
}

TEST_F(EmulatedLcd, TheMonoLcdTakesItsBytesAndGivesItsFourButtons) {
    EnvVar lcds(L"LCDEMU_LCDS", L"mono");
    EnvVar capture(L"LCDEMU_CAPTURE_DIR", lcd.dir().file(L"frames"));
    // Buttons 1 and 4 at once, then 3 held, in frames 2 to 4; a colour button reads up.
    EnvVar buttons(L"LCDEMU_BUTTONS", L"mono1+mono4@2, mono3@3-4, ok@2-4");
    Tiravo::LcdDevice device;
    ASSERT_TRUE(device.init());
    std::vector<BYTE> pixels(Tiravo::MonoPixelBytes);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = i % 3 ? 255 : 0;
    EXPECT_TRUE(device.setMonoBackground(pixels.data()));
    EXPECT_FALSE(device.setBackground(pixels.data())) << "no colour LCD plugged in";
    std::vector<std::string> seen;
    for (int frame = 1; frame <= 5; ++frame) {
        device.poll();
        device.pollMono();
        std::string flags = device.buttons()->any() ? "colour " : "";
        for (int i = 0; i < Tiravo::MonoButtonCount; ++i)
            flags += device.monoButtons()->pressed(i) ? 'P' : device.monoButtons()->held(i) ? 'h' : '.';
        seen.push_back(flags);
        device.update();
    }
    device.shutdown();
    EXPECT_EQ(seen, (std::vector<std::string>{"....", "P..P", "..P.", "..h.", "...."}));
    auto frame = testsupport::readFile(lcd.dir().file(L"frames\\mono-000001.mono"));
    ASSERT_TRUE(frame);
    EXPECT_EQ(std::vector<BYTE>(frame->begin(), frame->end()), pixels);
}

TEST_F(EmulatedLcd, ShutdownWithoutConnectionCallsNothing) {
    EnvVar refuse(L"LCDEMU_INIT", L"refuse");
    Tiravo::LcdDevice device;
    EXPECT_FALSE(device.init());
    device.shutdown();
    device.shutdown();
    // After a refusal the emulator logs every call that still comes.
    auto calls = lcd.calls();
    ASSERT_EQ(calls.size(), 1u) << calls.back().call << " " << calls.back().rest;
    EXPECT_EQ(calls[0].rest, "name=\"Pendravine\" type=3 -> 0");
}

TEST_F(EmulatedLcd, AnOpenLcdIsClosedOnceWhateverEndsTheDevice) {
    {
        Tiravo::LcdDevice device;  // start-up failed before anyone shut it down
        ASSERT_TRUE(device.init());
    }
    {
        Tiravo::LcdDevice device;
        ASSERT_TRUE(device.init());
        device.shutdown();
        EXPECT_FALSE(device.isOpen());
        device.shutdown();
    }
    EXPECT_EQ(lcd.calls("shutdown").size(), 2u);
}

TEST_F(EmulatedLcd, TheRegistrationMustNameTheLibraryAsText) {
    // The bytes of a path as the registry holds them, with or without its
    // terminator, padded to a size.
    auto bytesOf = [](const std::wstring& text, bool terminated, size_t padTo = 0, wchar_t pad = L' ') {
        std::wstring value = text;
        if (terminated) value += L'\0';
        if (value.size() * 2 < padTo) value.append(padTo / 2 - value.size(), pad);
        return value;
    };
    const std::wstring emulator = testsupport::binFile(L"LcdEmulator.dll");
    testsupport::TempDir dir(L"lcdreg");
    const std::wstring notALibrary = dir.file(L"NotALibrary.dll");
    {
        Tiravo::UniqueFileHandle file(
            CreateFileW(notALibrary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        DWORD written = 0;
        WriteFile(file.get(), "MZ but nothing more", 19, &written, nullptr);
    }
    struct Case {
        const char* what;
        DWORD type;  // REG_NONE: no value at all
        std::wstring value;
        bool lcd;
    };
    // A terminated path, then padding, then a terminator: 522 bytes.
    std::wstring wholeBuffer = bytesOf(emulator, true, 522, L'x');
    wholeBuffer.back() = L'\0';
    const Case cases[] = {
        {"no value", REG_NONE, L"", false},
        {"empty text", REG_SZ, bytesOf(L"", true), false},
        {"a missing file", REG_SZ, bytesOf(testsupport::binFile(L"NoSuchLcd.dll"), true), false},
        {"a file that is no library", REG_SZ, bytesOf(notALibrary, true), false},
        {"a library without LogiLcdInit", REG_SZ, bytesOf(testsupport::binFile(L"LcdNoInit.dll"), true), false},
        {"the emulator", REG_SZ, bytesOf(emulator, true), true},
        {"the emulator, expandable text", REG_EXPAND_SZ, bytesOf(emulator, true), true},
        {"the emulator without terminator", REG_SZ, bytesOf(emulator, false), true},
        // 518 bytes, no terminator: read whole, and the spaces at the end of
        // a file name do not count.
        {"all but the terminator's room", REG_SZ, bytesOf(emulator, false, 518), true},
        {"the emulator's path, but binary", REG_BINARY, bytesOf(emulator, true), false},
        {"the emulator's path, but a list", REG_MULTI_SZ, bytesOf(emulator, true) + L'\0', false},
        {"a number", REG_DWORD, std::wstring(2, L'\x7'), false},
        // The buffer holds 261 characters, of which 260 are read: a value that
        // fills all of it (a terminated path, then more) is refused, not cut.
        {"filling the whole buffer", REG_SZ, wholeBuffer, false},
        {"far longer than the room", REG_SZ, bytesOf(emulator, true, 4096, L'x'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.type == REG_NONE)
            lcd.registration().remove();
        else
            lcd.registration().setRaw(c.type, c.value.data(), static_cast<DWORD>(c.value.size() * sizeof(wchar_t)));
        Tiravo::LcdDevice device;
        EXPECT_EQ(device.init(), c.lcd);
        device.shutdown();
    }
}

TEST(LcdDeviceDiscovery, MissingEntryPointsOtherThanInitDoNothing) {
    LcdRegistration lcd;
    lcd.useLibrary(testsupport::binFile(L"LcdInitOnly.dll"));
    Tiravo::LcdDevice device;
    ASSERT_TRUE(device.init());
    device.poll();
    EXPECT_EQ(flags(*device.buttons()), "");
    // A library that cannot tell is taken at its word: the LCD is there and
    // takes the pictures.
    EXPECT_TRUE(device.sdkReportsConnected());
    EXPECT_TRUE(device.setBackground(std::make_unique<BYTE[]>(307200)));
    device.update();
    device.shutdown();
}
