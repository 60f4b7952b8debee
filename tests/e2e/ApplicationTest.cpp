// The real program, driven through the LCD emulator.
#include "Canvas.h"
#include "Captures.h"
#include "ClockText.h"
#include "CoreTempPublisher.h"
#include "HwInfoPublisher.h"
#include "PreferencesStore.h"
#include "RealMachines.h"
#include "StandInHost.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <wtsapi32.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using testsupport::ChildProcess;
using testsupport::EmulatorCall;
using testsupport::EnvVar;

namespace {


class Applet : public testing::Test {
protected:
    std::wstring program() const { return testsupport::binFile(L"Pendravine.exe"); }
    std::vector<EmulatorCall> calls(const std::string& name) const { return lcd.calls(name); }
    // Waits until the emulator saw the applet open the LCD.
    bool waitForInit(DWORD timeoutMs) const {
        for (DWORD waited = 0; waited < timeoutMs; waited += 50) {
            if (!calls("init").empty()) return true;
            Sleep(50);
        }
        return false;
    }
    // Waits until what the emulator saw satisfies done: how soon an applet
    // answers a broadcast depends on the machine's load.
    template <typename Done>
    static bool eventually(Done done, DWORD timeoutMs = 20000) {
        for (DWORD waited = 0; waited < timeoutMs; waited += 50) {
            if (done()) return true;
            Sleep(50);
        }
        return done();
    }

    testsupport::ScriptedLcd lcd{L"e2e"};
};

}  // namespace

TEST_F(Applet, SendsPacedFramesToTheLcdUntilExitApplet) {
    EnvVar capture(L"LCDEMU_CAPTURE_DIR", lcd.dir().file(L"frames"));
    EnvVar buttons(L"LCDEMU_BUTTONS", exitFromFrame(60));
    ChildProcess applet(program(), L"");
    ASSERT_EQ(applet.wait(60000), std::optional<DWORD>(0));

    auto inits = calls("init");
    ASSERT_EQ(inits.size(), 1u);
    EXPECT_EQ(inits[0].rest, "name=\"Pendravine\" type=3 -> 1");

    // "Exit Applet" chosen in frame 88 ends the program after frame 89.
    const size_t lastFrame = 60 + exitFrames - 1;
    auto updates = calls("update");
    ASSERT_EQ(updates.size(), lastFrame);
    EXPECT_EQ(calls("setBackground").size(), lastFrame);
    EXPECT_EQ(calls("shutdown").size(), 1u);

    auto frames = testsupport::listFiles(lcd.dir().file(L"frames"), L"frame-*.bgra");
    EXPECT_EQ(frames.size(), lastFrame);
    for (auto& name : frames) {
        auto content = testsupport::readFile(lcd.dir().file(L"frames\\" + name));
        ASSERT_TRUE(content);
        EXPECT_EQ(content->size(), 307200u) << testsupport::toUtf8(name);
    }

    // Mostly near 66 ms apart (slides run at 16 ms); the bound only catches a loop that does not pace at
    // all or stalls, exact pacing is the unit tests' business.
    std::vector<double> gaps;
    for (size_t i = 1; i < updates.size(); ++i) gaps.push_back(updates[i].timeMs - updates[i - 1].timeMs);
    std::sort(gaps.begin(), gaps.end());
    double median = gaps[gaps.size() / 2];
    EXPECT_GT(median, 40.0);
    EXPECT_LT(median, 200.0);
}


TEST_F(Applet, ShowsTheStatisticsPageWithCoreTempFiguresAndSlidesToTheMenu) {
    CoreTempPublisher coreTemp;
    ASSERT_TRUE(coreTemp.ok());
    CoreTempSharedData data = CoreTempPublisher::readings(1, 4, "E2E Test CPU");
    for (int core = 0; core < 4; ++core) data.temp[core] = 40.0f + core;
    coreTemp.publish(data);

    const std::wstring dir = lcd.dir().file(L"frames");
    EnvVar capture(L"LCDEMU_CAPTURE_DIR", dir);
    EnvVar buttons(L"LCDEMU_BUTTONS", L"menu@20, " + exitFromFrame(40).substr(std::wstring(L"menu@40, ").size()));
    ChildProcess applet(program(), L"");
    ASSERT_EQ(applet.wait(60000), std::optional<DWORD>(0));

    auto frame = [&](int n) {
        std::string bytes = capturedBytes(dir, n);
        return Capture{bytes.empty() ? std::string(307200, '\0') : bytes};
    };
    Capture statistics = frame(15);
    ASSERT_EQ(statistics.bytes.size(), 307200u);
    // Core Temp's name, clock text and voltage in teal, the hottest core
    // at the panel's lower right; no reminder to start it.
    expectProcessorShown(statistics);
    // No card on this machine: the yellow message.
    EXPECT_TRUE(statistics.hasColourIn(4, 113, 200, 147, 0xC8C850)) << "no GPU";
    // The black band with the white date and time.
    EXPECT_EQ(statistics.rgb(8, 236), 0u);
    EXPECT_TRUE(statistics.hasColourIn(20, 214, 300, 236, 0xFFFFFF, 10)) << "clock";

    // Menu in frame 20 slides the device list in from below over ten frames.
    Capture sliding = frame(23), listed = frame(32);
    // On the way the statistics have moved up (their date band with them)
    // and the list's title bar with its white arrow follows from below.
    EXPECT_TRUE(sliding.hasColourIn(8, 20, 8, 200, 0x000000, 0)) << "the date band moved up";
    EXPECT_TRUE(sliding.hasColourIn(295, 120, 310, 239, 0xFFFFFF, 0)) << "the arrow came up";
    EXPECT_NE(sliding.rgb(8, 236), 0u);
    EXPECT_FALSE(listed.hasColourIn(4, 6, 150, 60, statisticsText::teal));
    EXPECT_EQ(listed.rgb(300, 18), 0xFFFFFFu) << "the arrow to the options page";
}

namespace {

// The pixels of a box drawn exactly in one colour: the inside of the
// glyphs of a text, whatever lies behind their edges (the load graph moves).
std::vector<int> pixelsOf(const Capture& picture, int left, int top, int right, int bottom, uint32_t colour) {
    std::vector<int> found;
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x)
            if (picture.rgb(x, y) == colour) found.push_back(y * 320 + x);
    return found;
}

}  // namespace

TEST_F(Applet, TakesHwInfoWithoutCoreTempForTheProcessorAndAnyCard) {
    // An AMD processor at 45 degrees and an Intel card no vendor library
    // reads; a cooler drive for now, and the board's hotter "CPU" reading.
    hwinfostandin::Publisher hwinfo;
    ASSERT_TRUE(hwinfo.ok());
    hwinfo.publish(hwinfostandin::amdDesktopWithIntelCard(45.0, 30.0));

    const std::wstring dir = lcd.dir().file(L"frames");
    EnvVar capture(L"LCDEMU_CAPTURE_DIR", dir);
    EnvVar buttons(L"LCDEMU_BUTTONS", exitFromFrame(130));
    ChildProcess applet(program(), L"");
    auto waitForPictures = [&](size_t count) {
        for (int waited = 0; waited < 30000 && calls("setBackground").size() < count; waited += 20) Sleep(20);
        return calls("setBackground").size() >= count;
    };
    // A hotter drive from frame 30; the processor at 71 degrees from frame 70.
    ASSERT_TRUE(waitForPictures(30));
    hwinfo.publish(hwinfostandin::amdDesktopWithIntelCard(45.0, 97.0));
    const double hotterDrive = testsupport::preciseSystemTimeMs();
    ASSERT_TRUE(waitForPictures(70));
    const double hotterProcessor = testsupport::preciseSystemTimeMs();
    hwinfo.publish(hwinfostandin::amdDesktopWithIntelCard(71.0, 97.0));
    ASSERT_EQ(applet.wait(60000), std::optional<DWORD>(0)) << "Exit Applet ends it with 0";

    auto pictures = calls("setBackground");
    auto frame = [&](const EmulatorCall& call) { return Capture{capturedBytes(dir, capturedNumber(call.rest))}; };
    Capture statistics = frame(pictures[25]);
    ASSERT_EQ(statistics.bytes.size(), 307200u);
    expectProcessorShown(statistics);
    expectCardShown(statistics);

    // The temperature text until the processor's reading changed: the same
    // whatever the drive did, then another within two seconds.
    auto temperature = [&](const Capture& c) { return pixelsOf(c, 100, 80, 206, 107, statisticsText::teal); };
    const std::vector<int> before = temperature(statistics);
    ASSERT_FALSE(before.empty());
    double changedAt = 0;
    size_t afterDrive = 0;
    for (size_t i = 10; i < pictures.size() && pictures[i].timeMs < hotterProcessor + 3000; ++i) {
        Capture c = frame(pictures[i]);
        if (c.bytes.size() != 307200u) continue;
        if (pictures[i].timeMs <= hotterProcessor) {
            EXPECT_EQ(temperature(c), before) << "picture " << i << " shows another temperature";
            if (pictures[i].timeMs > hotterDrive + 700) ++afterDrive;
        } else if (!changedAt && temperature(c) != before) {
            changedAt = pictures[i].timeMs;
        }
    }
    EXPECT_GT(afterDrive, 10u) << "pictures seen with the hotter drive published";
    ASSERT_GT(changedAt, 0.0) << "the new temperature never showed";
    EXPECT_LT(changedAt - hotterProcessor, 2000.0);
}

namespace {

// A real machine's readings as HWiNFO lays them out, sensor by sensor in
// their order.
std::vector<hwinfostandin::Sensor> asHwInfoSensors(const SensorSet& set) {
    std::vector<hwinfostandin::Sensor> sensors;
    auto ansi = [](const std::wstring& text) {
        std::string out;
        for (wchar_t c : text) out += c < 0x100 ? static_cast<char>(c) : '?';
        return out;
    };
    for (const SensorReading& r : set) {
        if (sensors.empty() || sensors.back().name != ansi(r.device)) sensors.push_back({ansi(r.device), {}});
        // The same order, HWiNFO's counting from 1.
        auto type = static_cast<hwinfostandin::Type>(static_cast<int>(r.type) + 1);
        sensors.back().readings.push_back({type, ansi(r.label), ansi(r.unit), r.value});
    }
    return sensors;
}

// The statistics page a while after start, with HWiNFO publishing these
// bytes and no Core Temp or vendor library; kept as PENDRAVINE_FRAME_OUT
// when that names a file, to be looked at. With adapters ("name|dedicated
// MB|shared MB;..."), the applet's copy beside the DXGI stand-in runs and
// the system lists those instead of Wine's made-up one.
Capture statisticsPageWith(testsupport::ScriptedLcd& lcd, const std::vector<unsigned char>& bytes,
                           const std::wstring& adapters = {}) {
    hwinfostandin::Publisher hwinfo;
    EXPECT_TRUE(hwinfo.ok());
    hwinfo.publish(bytes);
    const std::wstring dir = lcd.dir().file(L"frames");
    EnvVar capture(L"LCDEMU_CAPTURE_DIR", dir);
    EnvVar buttons(L"LCDEMU_BUTTONS", exitFromFrame(40));
    // Wine takes a program's library overrides from the prefix's registry
    // (a program a test starts takes none set in the test's environment),
    // under the program's name.
    std::optional<testsupport::RegistryValue> nativeDxgi;
    std::optional<EnvVar> listed;
    if (!adapters.empty()) {
        nativeDxgi.emplace(HKEY_CURRENT_USER, L"Software\\Wine\\AppDefaults\\Pendravine.exe\\DllOverrides", L"dxgi");
        nativeDxgi->setString(L"native,builtin");
        listed.emplace(L"DXGI_STANDIN_ADAPTERS", adapters);
    }
    ChildProcess applet(testsupport::binFile(adapters.empty() ? L"Pendravine.exe" : L"dxgi-standin\\Pendravine.exe"),
                        L"");
    EXPECT_EQ(applet.wait(60000), std::optional<DWORD>(0));
    auto pictures = lcd.calls("setBackground");
    if (pictures.size() < 30) return {};
    Capture statistics{capturedBytes(dir, capturedNumber(pictures[30].rest))};
    if (const char* out = std::getenv("PENDRAVINE_FRAME_OUT")) {
        if (FILE* f = std::fopen(out, "wb")) {
            std::fwrite(statistics.bytes.data(), 1, statistics.bytes.size(), f);
            std::fclose(f);
        }
    }
    return statistics;
}

constexpr uint32_t tealText = 0x00C8C8, greenText = 0x32C864, yellowText = 0xC8C850;

// The video memory bar's height beside the graphics graph: its rows in the
// bar's blue, which is 100 for a full card.
int videoMemoryBar(const Capture& c) {
    int rows = 0;
    for (int y = 109; y <= 208; ++y) {
        uint32_t p = c.rgb(217, y);
        if ((p & 0xFF) >= 0x90 && (p >> 16) <= 0x40) ++rows;
    }
    return rows;
}

// How much of a line of the page's text at (4, top) in this colour is the
// name's, as GDI+ draws it here: the share of the pixels of either that both
// cover fully: 1 for the same text (about 0.8 here: the picture's background
// varies), little for another.
double sameTextShare(const Capture& c, int top, uint32_t colour, const std::wstring& name) {
    Tiravo::Canvas gdiplus;  // GDI+ for the drawing
    Gdiplus::Bitmap drawn(320, 240, PixelFormat32bppARGB);
    {
        Gdiplus::Graphics g(&drawn);
        Tiravo::applyRenderingSettings(g);
        g.Clear(Gdiplus::Color(255, 0, 0, 0));
        Gdiplus::FontFamily arial(L"Arial");
        Gdiplus::Font font(&arial, 15, Gdiplus::FontStyleRegular, Gdiplus::UnitPixel);
        Gdiplus::SolidBrush white(Gdiplus::Color(255, 255, 255, 255));
        g.DrawString(name.c_str(), -1, &font, Gdiplus::RectF(4, static_cast<float>(top), 0, 0), nullptr, &white);
    }
    int both = 0, either = 0;
    for (int y = top; y < top + 18; ++y)
        for (int x = 0; x < 320; ++x) {
            Gdiplus::Color p;
            drawn.GetPixel(x, y, &p);
            bool inName = p.GetR() >= 200, inPicture = testsupport::nearRgb(c.rgb(x, y), colour, 40);
            both += inName && inPicture;
            either += inName || inPicture;
        }
    return either ? static_cast<double>(both) / either : 0.0;
}

}  // namespace

TEST_F(Applet, ARealHwInfoDumpPublishedAsItIsFillsBothPanelsWithTheDiscreteCard) {
    std::string dump = realmachines::fixture(L"MACHINE_7900X_SM2");
    ASSERT_EQ(dump.size(), 226048u);
    // The system's adapters as Windows lists them on that machine; the
    // program gives the card's memory in use and not its total.
    Capture statistics =
        statisticsPageWith(lcd, std::vector<unsigned char>(dump.begin(), dump.end()),
                           L"AMD Radeon RX 7800 XT|16368|0|1002;AMD Radeon(TM) Graphics|512|16000|1002");
    ASSERT_EQ(statistics.bytes.size(), 307200u);
    // Name, clock and voltage lines, and the temperature.
    expectProcessorShown(statistics);
    // The RX 7800 XT's name, clock and temperature, not "No supported discrete GPU found";
    // its name is wider than the Radeon 610M's beside it would be.
    EXPECT_TRUE(statistics.hasColourIn(4, 113, 150, 129, greenText)) << "card name";
    EXPECT_TRUE(statistics.hasColourIn(160, 113, 200, 129, greenText))
        << "\"AMD Radeon RX 7800 XT\", not \"AMD Radeon 610M\"";
    EXPECT_FALSE(statistics.hasColourIn(4, 113, 226, 129, yellowText, 10)) << "the no-card message";
    EXPECT_TRUE(statistics.hasColourIn(4, 133, 150, 149, greenText)) << "card clock";
    EXPECT_TRUE(statistics.hasColourIn(150, 189, 204, 210, greenText)) << "card temperature";
    // 7,624 of the adapter's 16,368 MB, and with that every figure read.
    EXPECT_EQ(videoMemoryBar(statistics), 46);
    EXPECT_FALSE(statistics.hasColourIn(4, 113, 226, 208, yellowText, 10)) << "Errors fetching some data";
}

TEST_F(Applet, AMachineWithOnlyBuiltInGraphicsShowsThemNotTheNoCardMessage) {
    // An Atom board's HWiNFO log: its graphics' readings inside the processor's sensor.
    SensorSet set = realmachines::hwinfoLogReadings(realmachines::fixture(L"MACHINE_E3950_CSV"));
    ASSERT_FALSE(set.empty());
    // Windows lists its software renderer beside the board's own graphics.
    Capture statistics =
        statisticsPageWith(lcd, hwinfostandin::build(asHwInfoSensors(set)),
                           L"Intel(R) HD Graphics 505|0|4096|8086;Microsoft Basic Render Driver|0|4096|1414");
    ASSERT_EQ(statistics.bytes.size(), 307200u);
    // The board ran prime95: 100 and 94 degrees, both past their hot threshold.
    constexpr uint32_t hotText = 0xEC342C;
    EXPECT_TRUE(statistics.hasColourIn(150, 84, 204, 105, hotText)) << "processor temperature";
    // Named by the system's adapter, its clock in green, its temperature the
    // processor's graphics', and every figure read.
    EXPECT_GT(sameTextShare(statistics, 113, greenText, L"Intel(R) HD Graphics 505"), 0.6) << "graphics name";
    EXPECT_FALSE(statistics.hasColourIn(4, 113, 226, 208, yellowText, 10)) << "a message";
    EXPECT_TRUE(statistics.hasColourIn(4, 133, 150, 149, greenText)) << "graphics clock";
    EXPECT_TRUE(statistics.hasColourIn(150, 189, 204, 210, hotText)) << "graphics temperature";
}

TEST_F(Applet, ASecondInstanceIsRefusedWhileTheFirstRuns) {
    EnvVar buttons(L"LCDEMU_BUTTONS", exitFromFrame(200));
    ChildProcess first(program(), L"");
    ASSERT_TRUE(waitForInit(20000));

    ChildProcess second(program(), L"");
    HWND box = testsupport::waitForWindow(second.id(), L"Pendravine Error", 20000);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(testsupport::messageBoxText(box), L"Pendravine is already running!");
    testsupport::pressButton(box, IDOK);
    EXPECT_EQ(second.wait(20000), std::optional<DWORD>(1));

    EXPECT_TRUE(first.running());
    EXPECT_EQ(first.wait(60000), std::optional<DWORD>(0));
    EXPECT_EQ(calls("init").size(), 1u) << "the refused instance never opened the LCD";
}

TEST_F(Applet, DelayHoldsTheLcdBackAndRefusesAnotherStartMeanwhile) {
    EnvVar buttons(L"LCDEMU_BUTTONS", exitFromFrame(5));
    double started = testsupport::preciseSystemTimeMs();
    ChildProcess delayed(program(), L"-delay 2");

    // The mutex exists during the delay.
    bool locked = false;
    for (int i = 0; i < 400 && !locked; ++i) {
        Tiravo::UniqueHandle mutex(OpenMutexW(SYNCHRONIZE, FALSE, L"PENDRAVINE_G19"));
        locked = static_cast<bool>(mutex);
        if (!locked) Sleep(25);
    }
    ASSERT_TRUE(locked);
    EXPECT_TRUE(calls("init").empty()) << "still waiting";
    ChildProcess second(program(), L"");
    HWND box = testsupport::waitForWindow(second.id(), L"Pendravine Error", 20000);
    ASSERT_NE(box, nullptr);
    testsupport::pressButton(box, IDOK);
    EXPECT_EQ(second.wait(20000), std::optional<DWORD>(1));

    ASSERT_EQ(delayed.wait(60000), std::optional<DWORD>(0));
    auto inits = calls("init");
    ASSERT_EQ(inits.size(), 1u);
    EXPECT_GE(inits[0].timeMs - started, 2000.0);
}

namespace {

// No LCD: the applet shows its preview window and tray icon.
TEST_F(Applet, TakesAnLcdThatComesUpAfterItAndEndsFromItsOptionsPage) {
    // The keyboard's software is ready three seconds after the applet started.
    EnvVar late(L"LCDEMU_REFUSE_MS", L"3000");
    const std::wstring dir = lcd.dir().file(L"frames");
    EnvVar capture(L"LCDEMU_CAPTURE_DIR", dir);
    EnvVar buttons(L"LCDEMU_BUTTONS", exitFromFrame(20));
    ChildProcess applet(program(), L"");
    HWND window = testsupport::waitForWindowOfClass(applet.id(), L"TiravoWindow", 20000);
    ASSERT_NE(window, nullptr) << "preview mode while the LCD is not ready";
    ASSERT_EQ(applet.wait(60000), std::optional<DWORD>(0));
    EXPECT_FALSE(IsWindow(window));

    auto inits = calls("init");
    ASSERT_GE(inits.size(), 2u);
    for (size_t i = 0; i + 1 < inits.size(); ++i) EXPECT_TRUE(inits[i].rest.ends_with("-> 0")) << i;
    EXPECT_TRUE(inits.back().rest.ends_with("-> 1"));
    // Tried every 2 s, and taken at the first try after it became ready.
    for (size_t i = 1; i < inits.size(); ++i)
        EXPECT_GE(inits[i].timeMs - inits[i - 1].timeMs, 1900.0) << "try " << i;
    EXPECT_GE(inits.back().timeMs - inits.front().timeMs, 3000.0);
    EXPECT_LT(inits.back().timeMs - inits.front().timeMs, 3000.0 + 2000.0 + 1000.0);

    // The statistics page on the LCD (its black band with the white clock),
    // then the way out through the options page.
    auto frame = testsupport::readFile(dir + L"\\frame-000010.bgra");
    ASSERT_TRUE(frame);
    Capture statistics{*frame};
    EXPECT_EQ(statistics.rgb(8, 236), 0u);
    EXPECT_TRUE(statistics.hasColourIn(20, 214, 300, 236, 0xFFFFFF, 10)) << "clock";
    EXPECT_EQ(calls("update").size(), static_cast<size_t>(20 + exitFrames - 1));
    EXPECT_EQ(calls("shutdown").size(), 1u);
}

class PreviewApplet : public testing::Test {
protected:
    PreviewApplet() { lcd.remove(); }

    bool visibleWithin(HWND window, bool visible, DWORD timeoutMs) {
        for (DWORD waited = 0; waited < timeoutMs; waited += 25) {
            if (static_cast<bool>(IsWindowVisible(window)) == visible) return true;
            Sleep(25);
        }
        return false;
    }
    // Opens the tray menu the way a right-click does and picks an item.
    void chooseTrayItem(DWORD pid, HWND window, int item) {
        PostMessageW(window, WM_APP, 1, WM_RBUTTONDOWN);
        HWND popup = nullptr;
        for (int i = 0; i < 400 && !popup; ++i) {
            HWND candidate = FindWindowW(L"#32768", nullptr);
            DWORD owner = 0;
            if (candidate) GetWindowThreadProcessId(candidate, &owner);
            if (candidate && owner == pid && IsWindowVisible(candidate))
                popup = candidate;
            else
                Sleep(25);
        }
        ASSERT_NE(popup, nullptr) << "no tray menu";
        for (int i = 0; i <= item; ++i) PostMessageW(popup, WM_KEYDOWN, VK_DOWN, 0);
        PostMessageW(popup, WM_KEYDOWN, VK_RETURN, 0);
    }

    testsupport::LcdRegistration lcd;
};

}  // namespace

TEST_F(PreviewApplet, ShowsItsPictureInTheWindowAndExitsFromTheTray) {
    ChildProcess applet(testsupport::binFile(L"Pendravine.exe"), L"");
    HWND window = testsupport::waitForWindowOfClass(applet.id(), L"TiravoWindow", 20000);
    ASSERT_NE(window, nullptr);
    Sleep(300);
    EXPECT_FALSE(IsWindowVisible(window)) << "hidden at start";

    RECT work{}, rect{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    GetWindowRect(window, &rect);
    int caption = GetSystemMetrics(SM_CYSMCAPTION);
    EXPECT_EQ(rect.left, work.right - 328);
    EXPECT_EQ(rect.top, work.bottom - caption - 248);
    EXPECT_EQ(rect.right - rect.left, 336);
    EXPECT_EQ(rect.bottom - rect.top, caption + 256);

    // Hidden, the tray menu's first item is Show.
    chooseTrayItem(applet.id(), window, 0);
    ASSERT_TRUE(visibleWithin(window, true, 10000));

    // The window shows the statistics page: the black band of the date
    // line, and the darkened status panel above it.
    Sleep(500);
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    Tiravo::WindowDc screen(nullptr);
    EXPECT_EQ(GetPixel(screen.get(), origin.x + 8, origin.y + 236), RGB(0, 0, 0));
    COLORREF panel = GetPixel(screen.get(), origin.x + 300, origin.y + 160);
    EXPECT_GT(GetRValue(panel), 0);
    EXPECT_LT(GetRValue(panel), 80);

    // Shown, the first item is Hide.
    chooseTrayItem(applet.id(), window, 0);
    ASSERT_TRUE(visibleWithin(window, false, 10000));

    // The close box hides; the program keeps running.
    PostMessageW(window, WM_APP, 1, WM_LBUTTONDBLCLK);
    ASSERT_TRUE(visibleWithin(window, true, 10000));
    PostMessageW(window, WM_CLOSE, 0, 0);
    ASSERT_TRUE(visibleWithin(window, false, 10000));
    Sleep(300);
    EXPECT_TRUE(applet.running());

    PostMessageW(window, WM_COMMAND, 32771, 0);  // Exit
    EXPECT_EQ(applet.wait(20000), std::optional<DWORD>(0));
}

TEST_F(PreviewApplet, AboutFromTheTrayIsOwnedByThePreviewWindow) {
    ChildProcess applet(testsupport::binFile(L"Pendravine.exe"), L"");
    HWND window = testsupport::waitForWindowOfClass(applet.id(), L"TiravoWindow", 20000);
    ASSERT_NE(window, nullptr);
    chooseTrayItem(applet.id(), window, 1);  // Show, About, Settings, Exit
    HWND box = testsupport::waitForWindow(applet.id(), L"About Pendravine", 20000);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(GetWindow(box, GW_OWNER), window);
    std::wstring text = testsupport::messageBoxText(box);
    EXPECT_NE(text.find(L"\n\nPendravine shows stats about your CPU, GPU, audio, email count and time! Run Core Temp "
                        L"in the background if you want CPU temps (make it start on boot)."),
              std::wstring::npos)
        << testsupport::toUtf8(text);
    testsupport::pressButton(box, IDOK);
    Sleep(300);
    EXPECT_TRUE(applet.running()) << "the loop goes on after the box";
    PostMessageW(window, WM_COMMAND, 32771, 0);
    EXPECT_EQ(applet.wait(20000), std::optional<DWORD>(0));
}

namespace {

// What Windows does for a program it tells of a power setting: the
// notification's record in the program's own memory, then the broadcast.
bool sendDisplayState(DWORD pid, HWND window, DWORD state) {
    Tiravo::UniqueHandle process(OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_WRITE, FALSE, pid));
    if (!process) return false;
    testsupport::PowerSettingRecord message = testsupport::displayStateRecord(state);
    void* remote = VirtualAllocEx(process.get(), nullptr, sizeof message, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (!remote) return false;
    bool sent = WriteProcessMemory(process.get(), remote, &message, sizeof message, nullptr) &&
                SendMessageTimeoutW(window, WM_POWERBROADCAST, PBT_POWERSETTINGCHANGE,
                                    reinterpret_cast<LPARAM>(remote), SMTO_ABORTIFHUNG, 10000, nullptr);
    VirtualFreeEx(process.get(), remote, 0, MEM_RELEASE);
    return sent;
}

bool sendResume(HWND window, WPARAM event) {
    return SendMessageTimeoutW(window, WM_POWERBROADCAST, event, 0, SMTO_ABORTIFHUNG, 10000, nullptr) != 0;
}

// A call on the shell about the applet's tray icon, made from here.
bool trayCall(DWORD message, HWND window) {
    NOTIFYICONDATAW icon{};
    icon.cbSize = sizeof icon;
    icon.hWnd = window;
    icon.uID = 1;
    return Shell_NotifyIconW(message, &icon) != FALSE;
}

// Only an icon the shell shows can be brought up to date.
bool trayIconShown(HWND window) { return trayCall(NIM_MODIFY, window); }
bool removeTrayIcon(HWND window) { return trayCall(NIM_DELETE, window); }

const EmulatorCall* firstAfter(const std::vector<EmulatorCall>& calls, double timeMs) {
    for (const EmulatorCall& c : calls)
        if (c.timeMs >= timeMs) return &c;
    return nullptr;
}

}  // namespace

TEST_F(Applet, FollowsTheKeyboardSoftwareThroughARestart) {
    // The connection goes after frame 10, and the software is ready again 3 s later.
    EnvVar lose(L"LCDEMU_LOSE_AFTER", L"10");
    EnvVar away(L"LCDEMU_LOSE_MS", L"3000");
    const std::wstring dir = lcd.dir().file(L"frames");
    EnvVar capture(L"LCDEMU_CAPTURE_DIR", dir);
    EnvVar buttons(L"LCDEMU_BUTTONS", exitFromFrame(20));
    ChildProcess applet(program(), L"");
    HWND window = testsupport::waitForWindowOfClass(applet.id(), L"TiravoWindow", 30000);
    double windowSeen = testsupport::preciseSystemTimeMs();
    ASSERT_NE(window, nullptr) << "preview mode while the LCD is away";
    Sleep(200);
    EXPECT_TRUE(trayIconShown(window)) << "the tray icon, for Show, Settings, About and Exit";
    ASSERT_EQ(applet.wait(60000), std::optional<DWORD>(0)) << "Exit Applet on the LCD that came back";
    EXPECT_FALSE(IsWindow(window));

    auto lost = calls("lost");
    ASSERT_EQ(lost.size(), 1u);
    double lostAt = lost[0].timeMs;
    auto shutdowns = calls("shutdown");
    ASSERT_EQ(shutdowns.size(), 2u);
    EXPECT_LT(shutdowns[0].timeMs - lostAt, 1000.0) << "the loss noticed within a second";
    EXPECT_LT(windowSeen - lostAt, 1500.0) << "the tray within 1.5 s";

    auto inits = calls("init");
    ASSERT_GE(inits.size(), 3u);
    EXPECT_TRUE(inits.front().rest.ends_with("-> 1"));
    for (size_t i = 1; i + 1 < inits.size(); ++i) EXPECT_TRUE(inits[i].rest.ends_with("-> 0")) << i;
    ASSERT_TRUE(inits.back().rest.ends_with("-> 1"));
    double readyAt = lostAt + 3000.0;
    EXPECT_GE(inits.back().timeMs, readyAt);
    EXPECT_LT(inits.back().timeMs - readyAt, 2500.0) << "taken again within 2.5 s of being ready";
    std::vector<EmulatorCall> pictures;
    for (auto& c : calls("setBackground"))
        if (c.rest.ends_with("-> 1")) pictures.push_back(c);
    const EmulatorCall* first = firstAfter(pictures, inits.back().timeMs);
    ASSERT_NE(first, nullptr);
    EXPECT_LT(first->timeMs - inits.back().timeMs, 1000.0) << "the first picture within 1 s";

    // Pictures went nowhere for a moment only, and the statistics page is back.
    size_t refused = 0;
    for (auto& c : calls("setBackground"))
        if (c.rest.ends_with("lost")) ++refused;
    EXPECT_LE(refused, 3u);
    // An update for each frame on a connection: the 10 before the loss, those
    // whose pictures were refused, then 20 and the way out on the new one.
    EXPECT_EQ(calls("update").size(), 10u + refused + 20 + exitFrames - 1);
    auto frame = testsupport::readFile(dir + L"\\frame-000015.bgra");
    ASSERT_TRUE(frame);
    Capture statistics{*frame};
    EXPECT_EQ(statistics.rgb(8, 236), 0u);
    EXPECT_TRUE(statistics.hasColourIn(20, 214, 300, 236, 0xFFFFFF, 10)) << "clock";
}

TEST_F(Applet, AResumeTakesTheLcdAnewAndThePageGoesOn) {
    EnvVar buttons(L"LCDEMU_BUTTONS", exitFromFrame(60));
    ChildProcess applet(program(), L"");
    ASSERT_TRUE(waitForInit(20000));
    HWND events = testsupport::waitForWindowOfClass(applet.id(), L"TiravoEvents", 20000);
    ASSERT_NE(events, nullptr) << "a window that hears broadcasts in LCD mode";
    EXPECT_FALSE(IsWindowVisible(events));
    EXPECT_EQ(testsupport::waitForWindowOfClass(applet.id(), L"TiravoWindow", 0), nullptr);
    Sleep(500);
    ASSERT_TRUE(sendResume(events, PBT_APMRESUMEAUTOMATIC));
    ASSERT_TRUE(sendResume(events, PBT_APMRESUMESUSPEND));  // the same resume
    ASSERT_EQ(applet.wait(60000), std::optional<DWORD>(0));

    auto inits = calls("init");
    ASSERT_EQ(inits.size(), 2u);
    EXPECT_TRUE(inits[1].rest.ends_with("-> 1"));
    auto shutdowns = calls("shutdown");
    ASSERT_EQ(shutdowns.size(), 2u);
    EXPECT_LT(shutdowns[0].timeMs, inits[1].timeMs);
    // The new connection ran its own frames up to Exit Applet.
    std::vector<EmulatorCall> updatesAfter;
    for (auto& c : calls("update"))
        if (c.timeMs > inits[1].timeMs) updatesAfter.push_back(c);
    EXPECT_EQ(updatesAfter.size(), static_cast<size_t>(60 + exitFrames - 1));
}

TEST_F(Applet, WithTheDisplaysOffTheLcdIsBlackAndNothingIsRead) {
    gpustandin::StandInHost gpu;
    ASSERT_TRUE(gpu.ready());
    gpustandin::NvConfig& nv = gpu.block().nv;
    nv.gpuCount = 1;
    nv.load = 40;
    nv.temperature = 60;
    nv.dedicated = 8'388'608;
    nv.available = 8'388'608;
    nv.curAvailable = 4'194'304;
    nv.clock = 1'500'000;
    std::strcpy(nv.name, "Display Test GPU");
    ASSERT_TRUE(gpu.install(L"NvapiStandIn.dll", L"nvapi64.dll"));
    // Written by the applet's stand-in as it reads the card's load.
    const volatile int32_t& loadReads = gpu.block().nvSeen.calls[gpustandin::NvGetDynamicPstatesInfoEx];

    const std::wstring dir = lcd.dir().file(L"frames");
    EnvVar capture(L"LCDEMU_CAPTURE_DIR", dir);
    EnvVar buttons(L"LCDEMU_BUTTONS", exitFromFrame(100000));
    ChildProcess applet(program(), L"");
    ASSERT_TRUE(waitForInit(20000));
    HWND events = testsupport::waitForWindowOfClass(applet.id(), L"TiravoEvents", 20000);
    ASSERT_NE(events, nullptr);
    Sleep(1500);
    ASSERT_GT(loadReads, 0) << "the card is read while the displays are on";

    auto lastPicture = [&] {
        auto pictures = calls("setBackground");
        if (pictures.empty()) return std::make_pair(std::string(), 0.0);
        return std::make_pair(capturedBytes(dir, capturedNumber(pictures.back().rest)), pictures.back().timeMs);
    };

    ASSERT_TRUE(sendDisplayState(applet.id(), events, 0));
    Sleep(500);
    int32_t readsWhenOff = loadReads;
    Sleep(2000);
    EXPECT_EQ(loadReads, readsWhenOff) << "no collection while the displays are off";
    auto [dark, darkAt] = lastPicture();
    ASSERT_EQ(dark.size(), 307200u);
    for (size_t i = 0; i < dark.size(); i += 4) {
        ASSERT_EQ(dark.substr(i, 3), std::string(3, '\0')) << "black at byte " << i;
    }
    EXPECT_GT(darkAt, 0.0);

    double onAt = testsupport::preciseSystemTimeMs();
    ASSERT_TRUE(sendDisplayState(applet.id(), events, 1));
    Sleep(200);
    EXPECT_GT(loadReads, readsWhenOff) << "fresh figures at once";
    Sleep(800);
    // Then every 300 ms as always: the cycles owed for the dark time are not
    // made up (they would come a frame apart).
    EXPECT_LE(loadReads - readsWhenOff, 5) << "reads in the first second";
    auto [back, backAt] = lastPicture();
    EXPECT_GT(backAt, onAt);
    Capture statistics{back};
    ASSERT_EQ(back.size(), 307200u);
    EXPECT_TRUE(statistics.hasColourIn(20, 214, 300, 236, 0xFFFFFF, 10)) << "the page with its clock";
    applet.kill();
}

TEST_F(PreviewApplet, AddsItsTrayIconAgainWhenTheTaskbarIsNew) {
    ChildProcess applet(testsupport::binFile(L"Pendravine.exe"), L"");
    HWND window = testsupport::waitForWindowOfClass(applet.id(), L"TiravoWindow", 20000);
    ASSERT_NE(window, nullptr);
    Sleep(300);
    ASSERT_TRUE(trayIconShown(window));
    // A new taskbar knows none of the old icons.
    ASSERT_TRUE(removeTrayIcon(window));
    ASSERT_FALSE(trayIconShown(window));
    SendMessageTimeoutW(window, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0, SMTO_ABORTIFHUNG, 10000, nullptr);
    EXPECT_TRUE(trayIconShown(window));
    PostMessageW(window, WM_COMMAND, 32771, 0);  // Exit
    EXPECT_EQ(applet.wait(20000), std::optional<DWORD>(0));
}

namespace {

// What Windows does: a message to every top-level window of the desktop.
// Every application object of the prefix hears it, so the test needs the
// prefix's applets to itself (each test program has a prefix of its own).
bool broadcastToAll(UINT message, WPARAM wParam, LPARAM lParam) {
    return PostMessageW(HWND_BROADCAST, message, wParam, lParam) != FALSE;
}

}  // namespace

TEST_F(Applet, BroadcastsOfTheSessionAndOfAResumeWithoutItsSuspendAreFollowed) {
    const std::wstring dir = lcd.dir().file(L"frames");
    EnvVar capture(L"LCDEMU_CAPTURE_DIR", dir);
    EnvVar buttons(L"LCDEMU_BUTTONS", exitFromFrame(100000));
    ChildProcess applet(program(), L"");
    ASSERT_TRUE(waitForInit(20000));
    ASSERT_NE(testsupport::waitForWindowOfClass(applet.id(), L"TiravoEvents", 20000), nullptr);
    DWORD session = 0;
    ASSERT_TRUE(ProcessIdToSessionId(applet.id(), &session));
    Sleep(1000);

    auto picture = [&](const EmulatorCall& call) { return capturedBytes(dir, capturedNumber(call.rest)); };
    auto black = [](const std::string& bytes) {
        if (bytes.size() != 307200) return false;
        for (size_t i = 0; i < bytes.size(); i += 4)
            if (bytes.compare(i, 3, std::string(3, '\0')) != 0) return false;
        return true;
    };

    // The last picture the emulator received since a moment, when there is one.
    auto lastPictureAfter = [&](double sinceMs) {
        auto pictures = calls("setBackground");
        return !pictures.empty() && pictures.back().timeMs > sinceMs ? picture(pictures.back()) : std::string();
    };

    // Another user takes the console: this session rests, its LCD black.
    double awayAt = testsupport::preciseSystemTimeMs();
    ASSERT_TRUE(broadcastToAll(WM_WTSSESSION_CHANGE, WTS_CONSOLE_DISCONNECT, session));
    EXPECT_TRUE(eventually([&] { return black(lastPictureAfter(awayAt)); })) << "black while the session is away";
    Sleep(500);
    EXPECT_TRUE(black(lastPictureAfter(awayAt))) << "and black it stays";

    // Back at the console: the page again.
    double backAt = testsupport::preciseSystemTimeMs();
    ASSERT_TRUE(broadcastToAll(WM_WTSSESSION_CHANGE, WTS_CONSOLE_CONNECT, session));
    EXPECT_TRUE(eventually([&] {
        Capture page{lastPictureAfter(backAt)};
        return page.bytes.size() == 307200u && page.hasColourIn(20, 214, 300, 236, 0xFFFFFF, 10);
    })) << "the page with its clock";

    // Two resumes, the suspend before the second unheard: each takes the LCD anew.
    EXPECT_EQ(calls("init").size(), 1u);
    ASSERT_TRUE(broadcastToAll(WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, 0));
    ASSERT_TRUE(eventually([&] { return calls("init").size() >= 2u; }));
    Sleep(5000);  // more than the same resume heard twice could be apart
    ASSERT_TRUE(broadcastToAll(WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, 0));
    ASSERT_TRUE(eventually([&] { return calls("init").size() >= 3u; }));
    Sleep(500);  // time for a wrong fourth one
    auto inits = calls("init");
    ASSERT_EQ(inits.size(), 3u);
    EXPECT_TRUE(inits[2].rest.ends_with("-> 1"));
    EXPECT_EQ(calls("shutdown").size(), 2u);
    EXPECT_TRUE(eventually([&] { return !lastPictureAfter(inits[2].timeMs).empty(); })) << "pictures on the new connection";
    applet.kill();
}

TEST_F(Applet, CancelOpensTheMoreFiguresPageWhoseFiguresMoveAndCancelLeadsBack) {
    const std::wstring dir = lcd.dir().file(L"frames");
    EnvVar capture(L"LCDEMU_CAPTURE_DIR", dir);
    EnvVar buttons(L"LCDEMU_BUTTONS", L"cancel@20, cancel@90, " + exitFromFrame(110));
    ChildProcess applet(program(), L"");
    ASSERT_EQ(applet.wait(60000), std::optional<DWORD>(0));

    auto frame = [&](int n) {
        std::string bytes = capturedBytes(dir, n);
        return Capture{bytes.empty() ? std::string(307200, '\0') : bytes};
    };
    auto isMoreFiguresPage = [](const Capture& c) {
        auto green = [&](int x, int y) { return (c.rgb(x, y) >> 8) & 0xFF; };
        // Grey borders between its panels where the statistics page has
        // the dark interiors of its graphs; the white uptime in the black band.
        return green(160, 66) > 0x50 && green(160, 134) > 0x50 && c.rgb(8, 236) == 0 &&
               c.hasColourIn(20, 214, 300, 236, 0xFFFFFF, 10);
    };
    Capture before = frame(15), early = frame(40), later = frame(85), back = frame(105);
    ASSERT_EQ(early.bytes.size(), 307200u);
    EXPECT_FALSE(isMoreFiguresPage(before));
    EXPECT_TRUE(isMoreFiguresPage(early));
    EXPECT_TRUE(isMoreFiguresPage(later));
    EXPECT_FALSE(isMoreFiguresPage(back)) << "Cancel leads back to the statistics page";

    // Three seconds apart: the uptime has moved on.
    bool bandMoved = false;
    for (int y = 212; y < 240 && !bandMoved; ++y)
        for (int x = 4; x < 316 && !bandMoved; ++x) bandMoved = early.rgb(x, y) != later.rgb(x, y);
    EXPECT_TRUE(bandMoved);
    // One bar track per logical processor, side by side in the panel; past
    // 64 neighbours share one, as many to a bar as 64 bars need: 65
    // processors give 33 bars of two.
    DWORD processors = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
    const int perBar = static_cast<int>((processors + 63) / 64);
    const int bars = static_cast<int>((processors + perBar - 1) / perBar);
    int tracks = 0;
    // A track is lighter than the dark panel and a bar redder, whatever the load.
    const uint32_t dark = later.rgb(5, 30);
    auto lighter = [](uint32_t a, uint32_t b, int shift) { return ((a >> shift) & 0xFF) > ((b >> shift) & 0xFF) + 20; };
    for (int x = 6, inTrack = 0; x < 314; ++x) {
        const uint32_t p = later.rgb(x, 30);
        const bool track = lighter(p, dark, 16) || lighter(p, dark, 8);
        tracks += track && !inTrack;
        inTrack = track;
    }
    EXPECT_EQ(tracks, bars) << processors << " processors";
    // This machine has adapters and programs: a rate and a busy program in white or colour, no "measuring".
    EXPECT_TRUE(later.hasColourIn(90, 69, 156, 84, 0x32C864)) << "the receive rate";
    EXPECT_TRUE(later.hasColourIn(118, 155, 313, 170, 0xFFFFFF, 60)) << "a busiest program";
}

namespace {

// The columns a text covers when drawn as the main page draws it (Arial
// 20 px, right-aligned or centred at the point) in the colour, over a flat
// dark panel: pixels within the tolerance of the colour, as in a capture.
struct Columns {
    int left = 320, right = -1;
};

class TextColumns {
public:
    TextColumns() {
        Gdiplus::GdiplusStartupInput input;
        Gdiplus::GdiplusStartup(&token, &input, nullptr);
    }
    ~TextColumns() { Gdiplus::GdiplusShutdown(token); }

    Columns of(const std::wstring& text, float x, float y, bool centred, uint32_t rgb, uint32_t below,
               int tolerance) const {
        Columns c;
        {
            Gdiplus::Bitmap bitmap(320, 240, PixelFormat32bppARGB);
            {
                Gdiplus::Graphics g(&bitmap);
                Tiravo::applyRenderingSettings(g);
                g.Clear(Gdiplus::Color(0xFF000000 | below));
                Gdiplus::FontFamily arial(L"Arial");
                Gdiplus::Font font(&arial, 20, Gdiplus::FontStyleRegular, Gdiplus::UnitPixel);
                Gdiplus::StringFormat format;
                format.SetAlignment(centred ? Gdiplus::StringAlignmentCenter : Gdiplus::StringAlignmentFar);
                format.SetLineAlignment(centred ? Gdiplus::StringAlignmentCenter : Gdiplus::StringAlignmentFar);
                Gdiplus::SolidBrush brush(Gdiplus::Color(0xFF000000 | rgb));
                g.DrawString(text.c_str(), -1, &font, Gdiplus::RectF(x, y, 0, 0), &format, &brush);
            }
            for (int py = 0; py < 240; ++py)
                for (int px = 0; px < 320; ++px) {
                    Gdiplus::Color colour;
                    bitmap.GetPixel(px, py, &colour);
                    if (!testsupport::nearRgb(colour.GetValue() & 0xFFFFFF, rgb, tolerance)) continue;
                    c.left = std::min(c.left, px);
                    c.right = std::max(c.right, px);
                }
        }
        return c;
    }

private:
    ULONG_PTR token = 0;
};

Columns capturedColumns(const Capture& c, int left, int top, int right, int bottom, uint32_t rgb, int tolerance) {
    Columns found;
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x)
            if (testsupport::nearRgb(c.rgb(x, y), rgb, tolerance)) {
                found.left = std::min(found.left, x);
                found.right = std::max(found.right, x);
            }
    return found;
}

// The applet with Core Temp's hottest core and the NVIDIA card at the given
// temperatures and the preferences in the registry before it starts: the
// capture of its 15th frame.
class AppletWithFigures : public Applet {
protected:
    AppletWithFigures() { RegDeleteTreeW(HKEY_CURRENT_USER, preferencesKeyPath); }
    ~AppletWithFigures() override { RegDeleteTreeW(HKEY_CURRENT_USER, preferencesKeyPath); }

    Capture run(float cpuCelsius, int32_t gpuCelsius, const Preferences* chosen = nullptr) {
        if (chosen) {
            EXPECT_TRUE(writePreferences(*chosen));
        }
        CoreTempPublisher coreTemp;
        EXPECT_TRUE(coreTemp.ok());
        CoreTempSharedData data = CoreTempPublisher::readings(1, 2, "E2E Test CPU");
        data.temp[0] = cpuCelsius - 10;
        data.temp[1] = cpuCelsius;
        coreTemp.publish(data);
        gpustandin::StandInHost gpu;
        EXPECT_TRUE(gpu.ready());
        gpustandin::NvConfig& nv = gpu.block().nv;
        nv.gpuCount = 1;
        nv.load = 0;  // no level behind the card's temperature
        nv.temperature = gpuCelsius;
        nv.dedicated = nv.available = 8'388'608;
        nv.curAvailable = 4'194'304;
        nv.clock = 1'500'000;
        std::strcpy(nv.name, "E2E Test GPU");
        EXPECT_TRUE(gpu.install(L"NvapiStandIn.dll", L"nvapi64.dll"));

        const std::wstring dir = lcd.dir().file(L"frames");
        EnvVar capture(L"LCDEMU_CAPTURE_DIR", dir);
        EnvVar buttons(L"LCDEMU_BUTTONS", exitFromFrame(20));
        ChildProcess applet(program(), L"");
        EXPECT_EQ(applet.wait(60000), std::optional<DWORD>(0));
        std::string bytes = capturedBytes(dir, 15);
        return Capture{bytes.size() == 307200 ? bytes : std::string(307200, '\0')};
    }
    // The processor's temperature ends at (205, 106), the card's at (205, 210).
    static Columns cpuTemperature(const Capture& c, uint32_t rgb) {
        return capturedColumns(c, 100, 84, 206, 106, rgb, 30);
    }
    static Columns gpuTemperature(const Capture& c, uint32_t rgb) {
        return capturedColumns(c, 100, 188, 206, 208, rgb, 30);
    }

    TextColumns text;
};

constexpr uint32_t teal = 0x00C8C8, green = 0x32C864, amber = 0xFF961C, red = 0xEC342C;

}  // namespace

TEST_F(AppletWithFigures, HotTemperaturesInRedWithTheDefaults) {
    Capture hot = run(97, 95);
    EXPECT_TRUE(hot.hasColourIn(150, 84, 204, 105, red, 30)) << "the processor's 97 °C";
    EXPECT_TRUE(hot.hasColourIn(150, 189, 204, 209, red, 30)) << "the card's 95 °C";
    EXPECT_FALSE(hot.hasColourIn(150, 84, 204, 105, teal, 30));
    EXPECT_FALSE(hot.hasColourIn(150, 189, 204, 209, green, 30));
    // As today at 60 °C: teal and green, no warning colour anywhere in the panels' texts.
    Capture usual = run(60, 60);
    EXPECT_TRUE(usual.hasColourIn(150, 84, 204, 105, teal, 30));
    EXPECT_TRUE(usual.hasColourIn(150, 189, 204, 209, green, 30));
    for (uint32_t warning : {red, amber}) {
        EXPECT_FALSE(usual.hasColourIn(150, 84, 204, 105, warning, 30));
        EXPECT_FALSE(usual.hasColourIn(150, 189, 204, 209, warning, 30));
    }
}

TEST_F(AppletWithFigures, FahrenheitAndTheTwentyFourHourClockFromTheRegistry) {
    Preferences chosen;
    chosen.temperatureUnit = TemperatureUnit::Fahrenheit;
    chosen.clock24Hour = true;
    std::tm now{};
    const __time64_t started = _time64(nullptr);
    _localtime64_s(&now, &started);
    Capture shown = run(60, 60, &chosen);

    // 60 °C is 140 °F: the texts as wide as "140 °F", not "60 °C" or "140 °C".
    const uint32_t panel = shown.rgb(120, 200);
    Columns card = gpuTemperature(shown, green);
    Columns expected = text.of(L"140 \u00B0F", 205, 210, false, green, panel, 30);
    EXPECT_EQ(card.right, expected.right);
    EXPECT_NEAR(card.left, expected.left, 1);
    EXPECT_GT(std::abs(card.left - text.of(L"140 \u00B0C", 205, 210, false, green, panel, 30).left), 1);
    EXPECT_GT(std::abs(card.left - text.of(L"60 \u00B0C", 205, 210, false, green, panel, 30).left), 5);
    Columns processor = cpuTemperature(shown, teal);
    EXPECT_NEAR(processor.left, text.of(L"140 \u00B0F", 205, 106, false, teal, panel, 30).left, 2);

    // "19:15:49": as wide as the 24-hour line of the day, not the 12-hour one.
    Columns clock = capturedColumns(shown, 4, 212, 315, 239, 0xFFFFFF, 40);
    const std::wstring date = englishDate(now);
    Columns hour24 = text.of(clockLine(date, timeOfDay(now, true)), 160, 225, true, 0xFFFFFF, 0, 40);
    Columns hour12 = text.of(clockLine(date, timeOfDay(now, false)), 160, 225, true, 0xFFFFFF, 0, 40);
    EXPECT_NEAR(clock.left, hour24.left, 1);
    EXPECT_NEAR(clock.right, hour24.right, 1);
    EXPECT_GT(hour12.right - hour12.left, hour24.right - hour24.left + 20);
}
