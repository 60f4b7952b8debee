// LibreHardwareMonitor's web server as the applet's source, end to end: the
// tests' own server on 127.0.0.1 serves a German machine's tree, the applet
// runs in the LCD emulator with no Core Temp and no vendor library.
#include "WebServerStandIn.h"  // winsock2.h before windows.h

#include "Captures.h"
#include "PreferencesStore.h"
#include "TestSupport.h"
#include "WebServerTrees.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using testsupport::ChildProcess;
using testsupport::EnvVar;

namespace {

using statisticsText::teal;
constexpr uint32_t amber = 0xFF961C;

class WebServerSource : public testing::Test {
protected:
    WebServerSource() { RegDeleteTreeW(HKEY_CURRENT_USER, preferencesKeyPath); }
    ~WebServerSource() override { RegDeleteTreeW(HKEY_CURRENT_USER, preferencesKeyPath); }

    struct Run {
        std::vector<testsupport::EmulatorCall> pictures;
        std::vector<double> updateTimes;
        std::wstring dir;
        Capture frame(size_t i) const { return Capture{capturedBytes(dir, capturedNumber(pictures[i].rest))}; }
        // The longest gap between two frames after the first second.
        double longestGap() const {
            double longest = 0;
            for (size_t i = 16; i < updateTimes.size(); ++i)
                longest = std::max(longest, updateTimes[i] - updateTimes[i - 1]);
            return longest;
        }
    };

    // The applet for `frames` frames with the web server's settings in the registry.
    Run run(uint32_t port, const std::wstring& user, const std::wstring& password, int frames) {
        Preferences chosen;
        chosen.webServer = {port, user, password};
        EXPECT_TRUE(writePreferences(chosen));
        DeleteFileW(lcd.logPath().c_str());  // this run's calls only
        Run r;
        r.dir = lcd.dir().file(L"frames");
        EnvVar capture(L"LCDEMU_CAPTURE_DIR", r.dir);
        EnvVar buttons(L"LCDEMU_BUTTONS", exitFromFrame(frames));
        ChildProcess applet(testsupport::binFile(L"Pendravine.exe"), L"");
        EXPECT_EQ(applet.wait(90000), std::optional<DWORD>(0));
        r.pictures = lcd.calls("setBackground");
        for (const auto& call : lcd.calls("update")) r.updateTimes.push_back(call.timeMs);
        return r;
    }

    // The processor panel's first line: the hint while no source answers.
    static std::vector<int> firstLine(const Capture& c) {
        std::vector<int> found;
        for (int y = 6; y <= 22; ++y)
            for (int x = 4; x <= 226; ++x)
                if (c.rgb(x, y) == teal) found.push_back(y * 320 + x);
        return found;
    }

    testsupport::ScriptedLcd lcd{L"e2e-web"};
};

}  // namespace

TEST_F(WebServerSource, GivesTheProcessorAndTheCardWithVideoMemoryAsUsedOverTotal) {
    WebServerStandIn http;
    ASSERT_TRUE(http.ok());
    // 15,500 of 16,368 MB: past the warm threshold of video memory (90 %).
    http.answer({webtrees::tree(webtrees::amdDesktop(61.4, 15500.0)), 200, 0, "monitor", "lhm"});
    Run r = run(http.port(), L"monitor", L"lhm", 60);
    ASSERT_GT(r.pictures.size(), 50u);
    Capture statistics = r.frame(45);
    ASSERT_EQ(statistics.bytes.size(), 307200u);
    expectProcessorShown(statistics);
    expectCardShown(statistics);
    EXPECT_TRUE(statistics.hasColourIn(209, 120, 226, 200, amber, 70)) << "the video memory bar, 95 % in use";
    EXPECT_GT(http.requests(), 1);
    EXPECT_LT(http.requests(), 8) << "about one request a second";
}

TEST_F(WebServerSource, FailuresKeepTheFramesAtTheirCadenceWithTheirHint) {
    // The hint of a source that is simply not there.
    uint32_t closed = 0;
    {
        WebServerStandIn gone;
        closed = gone.port();
    }
    Run none = run(closed, L"", L"", 60);
    ASSERT_GT(none.pictures.size(), 50u);
    const std::vector<int> startHint = firstLine(none.frame(45));
    ASSERT_FALSE(startHint.empty());
    EXPECT_LT(none.longestGap(), 250.0);

    WebServerStandIn http;
    ASSERT_TRUE(http.ok());
    const std::string tree = webtrees::tree(webtrees::amdDesktop());
    struct Case {
        const char* what;
        WebServerStandIn::Answer answer;
        std::wstring password;
        bool ownHint;  // a hint of its own, not the start hint
    } cases[] = {
        {"a wrong password", {tree, 200, 0, "monitor", "lhm"}, L"guess", true},
        {"a body that is not its tree", {"<html>Remote Web Server</html>", 200, 0, "", ""}, L"", false},
        {"an answer after 5 s", {tree, 200, 5000, "", ""}, L"", false},
    };
    for (const Case& c : cases) {
        http.answer(c.answer);
        // 120 frames: eight seconds, past a hung request and its retry.
        Run r = run(http.port(), c.password.empty() ? L"" : L"monitor", c.password, 120);
        ASSERT_GT(r.pictures.size(), 110u) << c.what;
        EXPECT_LT(r.longestGap(), 250.0) << c.what << ": a frame waited";
        std::vector<int> hint = firstLine(r.frame(100));
        EXPECT_FALSE(hint.empty()) << c.what;
        EXPECT_EQ(hint != startHint, c.ownHint) << c.what;
        EXPECT_FALSE(r.frame(100).hasColourIn(150, 84, 204, 105, teal)) << c.what << ": no temperature";
        EXPECT_GE(http.requests(), 1) << c.what;
    }
}
