// The real program on keyboards with the mono LCD, alone and beside the
// colour one, driven through the LCD emulator.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <vector>

using testsupport::ChildProcess;
using testsupport::EmulatorCall;
using testsupport::EnvVar;

namespace {

constexpr size_t monoBytes = 160 * 43;

// The mono LCD's way out: Menu (button 4) opens the options, Up (button 1)
// from the first item goes round to the last, Exit Applet, and OK (button 3)
// chooses it. The program ends after that frame.
std::wstring monoExitFromFrame(int frame) {
    auto at = [frame](int offset) { return std::to_wstring(frame + offset); };
    return L"mono4@" + at(0) + L", mono1@" + at(2) + L", mono3@" + at(4);
}

// The colour LCD's: Menu, Right to the options page, Down twice, OK.
std::wstring colourExitFromFrame(int frame) {
    auto at = [frame](int offset) { return std::to_wstring(frame + offset); };
    return L"menu@" + at(0) + L", right@" + at(12) + L", down@" + at(24) + L", down@" + at(26) + L", ok@" + at(28);
}

int frameOf(const EmulatorCall& call) { return std::atoi(call.rest.c_str() + 6); }
bool accepted(const EmulatorCall& call) { return call.rest.find("-> 1") != std::string::npos; }

class MonoApplet : public testing::Test {
protected:
    std::wstring program() const { return testsupport::binFile(L"Pendravine.exe"); }
    std::vector<EmulatorCall> calls(const std::string& name) const { return lcd.calls(name); }
    std::vector<int> acceptedFrames(const std::string& name) const {
        std::vector<int> frames;
        for (const EmulatorCall& c : calls(name))
            if (accepted(c)) frames.push_back(frameOf(c));
        return frames;
    }
    // The mono picture captured in frame n; empty when none was sent then.
    std::string monoPicture(int n) const {
        wchar_t name[32];
        swprintf(name, 32, L"\\mono-%06d.mono", n);
        auto bytes = testsupport::readFile(dir + name);
        return bytes ? *bytes : std::string();
    }
    // The last mono picture sent at or before frame n.
    std::string monoShownAt(int n) const {
        std::string shown;
        for (int f : acceptedFrames("monoSetBackground"))
            if (f <= n) shown = monoPicture(f);
        return shown;
    }
    static int lit(const std::string& picture, int left, int top, int right, int bottom) {
        int count = 0;
        for (int y = top; y <= bottom; ++y)
            for (int x = left; x <= right; ++x) count += static_cast<unsigned char>(picture[y * 160 + x]) >= 128;
        return count;
    }

    testsupport::ScriptedLcd lcd{L"mono"};
    std::wstring dir = lcd.dir().file(L"frames");
    EnvVar capture{L"LCDEMU_CAPTURE_DIR", dir};
};

}  // namespace

TEST_F(MonoApplet, AMonoKeyboardAloneGetsMovingPicturesAnotherPageAndExitApplet) {
    EnvVar lcds(L"LCDEMU_LCDS", L"mono");
    EnvVar buttons(L"LCDEMU_BUTTONS", L"mono2@40, " + monoExitFromFrame(60));
    ChildProcess applet(program(), L"");
    ASSERT_EQ(applet.wait(60000), std::optional<DWORD>(0)) << "Exit Applet ends it with 0";

    ASSERT_EQ(calls("init").size(), 1u);
    EXPECT_EQ(calls("init")[0].rest, "name=\"Pendravine\" type=3 -> 1");
    EXPECT_TRUE(acceptedFrames("setBackground").empty()) << "no colour LCD, no colour pictures";
    const size_t frames = calls("update").size();
    EXPECT_EQ(frames, 64u) << "ended after the frame of OK";

    std::vector<int> sent = acceptedFrames("monoSetBackground");
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.front(), 1) << "a picture from the first frame";
    // The figures and the clock move: pictures of the first page that differ.
    std::set<std::string> firstPage;
    for (int f : sent) {
        std::string picture = monoPicture(f);
        ASSERT_EQ(picture.size(), monoBytes) << f;
        if (f < 40) firstPage.insert(picture);
    }
    EXPECT_GE(firstPage.size(), 2u) << "the picture changed while the first page showed";
    // A picture that did not change is not sent again: about one a second.
    EXPECT_LT(sent.size(), frames / 3);

    // Button 2 brought another page: its picture differs in its first line.
    std::string before = monoShownAt(39), after = monoShownAt(45);
    ASSERT_EQ(after.size(), monoBytes);
    EXPECT_NE(before.substr(0, 14 * 160), after.substr(0, 14 * 160));
    // Menu brought the options, with its selection bar lit across (under
    // the title, the first item's row from y 10, the last's from y 34).
    std::string menu = monoShownAt(61);
    ASSERT_EQ(menu.size(), monoBytes);
    EXPECT_GT(lit(menu, 100, 10, 159, 17), 100) << "the first item chosen";
    std::string last = monoShownAt(63);
    EXPECT_LT(lit(last, 100, 10, 159, 17), 10) << "up from the first item went to the last";
    EXPECT_GT(lit(last, 100, 34, 159, 41), 100);
}

TEST_F(MonoApplet, BothLcdsGetPicturesInOneRunAndExitAppletFromEitherEndsIt) {
    struct Case {
        const char* what;
        std::wstring buttons;
        size_t frames;
    };
    const Case cases[] = {
        {"from the mono LCD", monoExitFromFrame(50), 54},
        {"from the colour LCD", colourExitFromFrame(50), 79},
    };
    EnvVar lcds(L"LCDEMU_LCDS", L"both");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DeleteFileW(lcd.logPath().c_str());
        EnvVar buttons(L"LCDEMU_BUTTONS", c.buttons);
        ChildProcess applet(program(), L"");
        ASSERT_EQ(applet.wait(60000), std::optional<DWORD>(0));
        EXPECT_EQ(calls("update").size(), c.frames);
        EXPECT_EQ(acceptedFrames("setBackground").size(), c.frames) << "the colour LCD, every frame";
        std::vector<int> mono = acceptedFrames("monoSetBackground");
        ASSERT_GE(mono.size(), 2u);
        EXPECT_EQ(mono.front(), 1);
        EXPECT_EQ(calls("init").size(), 1u);
    }
}

TEST_F(MonoApplet, EachLcdIsPluggedAndPulledWhileTheOtherRuns) {
    struct Case {
        const char* what;
        const wchar_t* plugs;
        const char* away;   // the call of the LCD that goes
        const char* stays;  // the call of the other
        std::wstring exit;
    };
    // 15 frames a second: within two seconds is within 30 frames.
    const Case cases[] = {
        {"the mono LCD", L"mono-@30, mono+@90", "monoSetBackground", "setBackground", colourExitFromFrame(150)},
        {"the colour LCD", L"colour-@30, colour+@90", "setBackground", "monoSetBackground", monoExitFromFrame(150)},
    };
    EnvVar lcds(L"LCDEMU_LCDS", L"both");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DeleteFileW(lcd.logPath().c_str());
        EnvVar plug(L"LCDEMU_PLUG", c.plugs);
        EnvVar buttons(L"LCDEMU_BUTTONS", c.exit);
        ChildProcess applet(program(), L"");
        ASSERT_EQ(applet.wait(60000), std::optional<DWORD>(0));
        EXPECT_EQ(calls("init").size(), 1u) << "the session stayed";

        // Pulled after update 30, i.e. from frame 31: no picture reaches it
        // until it is back, and it gets one within two seconds of that.
        std::vector<int> away = acceptedFrames(c.away);
        ASSERT_FALSE(away.empty());
        int firstBack = 0;
        for (int f : away) {
            EXPECT_TRUE(f <= 30 || f > 90) << f;
            if (f > 90 && !firstBack) firstBack = f;
        }
        ASSERT_GT(firstBack, 0) << "it never came back";
        EXPECT_LE(firstBack, 91 + 30);
        // Pictures refused while it was away stop within a second.
        int refused = 0;
        for (const EmulatorCall& call : calls(c.away)) refused += !accepted(call);
        EXPECT_LE(refused, 3);

        // The other LCD went on all along.
        std::vector<int> stays = acceptedFrames(c.stays);
        int during = 0;
        for (int f : stays) during += f > 31 && f <= 90;
        EXPECT_GE(during, 3) << "pictures while the other was away";
        for (const EmulatorCall& call : calls(c.stays)) EXPECT_TRUE(accepted(call)) << call.rest;
    }
}

TEST_F(MonoApplet, AMonoLcdPluggedInBesideTheColourOneIsTakenWithinTwoSeconds) {
    EnvVar plug(L"LCDEMU_PLUG", L"mono+@30");
    EnvVar buttons(L"LCDEMU_BUTTONS", monoExitFromFrame(100));
    ChildProcess applet(program(), L"");
    ASSERT_EQ(applet.wait(60000), std::optional<DWORD>(0)) << "ended from the mono LCD";
    std::vector<int> mono = acceptedFrames("monoSetBackground");
    ASSERT_FALSE(mono.empty());
    EXPECT_GT(mono.front(), 30);
    EXPECT_LE(mono.front(), 31 + 30);
    EXPECT_EQ(acceptedFrames("setBackground").size(), calls("update").size());
}

TEST_F(MonoApplet, AMonoKeyboardAloneFollowsTheKeyboardSoftwareThroughARestart) {
    // The software goes after update 30 and refuses the applet for a second;
    // frames count from 1 again at the new init.
    EnvVar lcds(L"LCDEMU_LCDS", L"mono");
    EnvVar loseAfter(L"LCDEMU_LOSE_AFTER", L"30");
    EnvVar loseMs(L"LCDEMU_LOSE_MS", L"1000");
    EnvVar buttons(L"LCDEMU_BUTTONS", monoExitFromFrame(40));
    ChildProcess applet(program(), L"");
    ASSERT_EQ(applet.wait(60000), std::optional<DWORD>(0)) << "ended from the mono LCD after the restart";
    std::vector<EmulatorCall> inits;
    for (const EmulatorCall& c : calls("init"))
        if (accepted(c)) inits.push_back(c);
    ASSERT_EQ(inits.size(), 2u);
    EXPECT_LT(inits[1].timeMs - calls("lost")[0].timeMs, 1000.0 + 2000.0 + 500.0) << "taken again at the next try";
    // A picture for the new session at once, though the page had not changed.
    int afterRestart = 0;
    for (const EmulatorCall& c : calls("monoSetBackground"))
        afterRestart += accepted(c) && c.timeMs > inits[1].timeMs;
    EXPECT_GE(afterRestart, 1);
}
