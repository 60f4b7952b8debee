// The applet's preferences through the emulator: a key of bad values, the
// choice between two cards made in the Settings dialog, and the choice of a
// card only the sensor program reads beside one NVAPI reads too.
#include "Captures.h"
#include "CoreTempPublisher.h"
#include "HwInfoPublisher.h"
#include "SettingsDialogDriver.h"
#include "StandInHost.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using testsupport::ChildProcess;
using testsupport::EnvVar;
using testsupport::SettingsDialogDriver;

namespace {

constexpr const wchar_t* preferencesKey = L"Software\\Pendravine";

// Where the statistics page writes in one colour, as a mask: text drawn the
// same reads the same whatever the history graphs behind it show. Only the
// text's fully covered pixels count: its smoothed edges take some of the
// machine's own load graph behind them, which moves between runs.
struct Area {
    int left, top, right, bottom;
    uint32_t colour;
};
constexpr Area cpuText{4, 6, 150, 62, 0x00C8C8};
constexpr Area cpuTemperature{130, 84, 205, 106, 0x00C8C8};
constexpr Area gpuName{4, 113, 200, 131, 0x32C864};
constexpr Area gpuTemperature{130, 188, 205, 210, 0x32C864};

std::vector<bool> mask(const Capture& c, const Area& a) {
    std::vector<bool> m;
    for (int y = a.top; y <= a.bottom; ++y)
        for (int x = a.left; x <= a.right; ++x) m.push_back(testsupport::nearRgb(c.rgb(x, y), a.colour, 6));
    return m;
}

// Pixels of the area that one picture has in the colour and the other not.
int differing(const Capture& a, const Capture& b, const Area& area) {
    std::vector<bool> ma = mask(a, area), mb = mask(b, area);
    int n = 0;
    for (size_t i = 0; i < ma.size(); ++i) n += ma[i] != mb[i];
    return n;
}

bool drawn(const Capture& c, const Area& a) {
    for (bool b : mask(c, a))
        if (b) return true;
    return false;
}

// How wide the white date and time are: 12 or 24 hours shows there.
int clockWidth(const Capture& c) {
    int left = 320, right = -1;
    for (int y = 214; y <= 236; ++y)
        for (int x = 0; x < 320; ++x)
            if (testsupport::nearRgb(c.rgb(x, y), 0xFFFFFF, 40)) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    return right - left;
}

void deletePreferences() {
    RegDeleteTreeW(HKEY_CURRENT_USER, preferencesKey);
    RegDeleteKeyW(HKEY_CURRENT_USER, preferencesKey);
}

class Preferred : public testing::Test {
protected:
    Preferred() { deletePreferences(); }

    std::wstring program() const { return testsupport::binFile(L"Pendravine.exe"); }

    // The newest picture the applet handed over, with its number.
    Capture latest(const std::wstring& dir, int* number = nullptr) const {
        auto pictures = lcd.calls("setBackground");
        if (pictures.empty()) return Capture{std::string(307200, '\0')};
        int n = capturedNumber(pictures.back().rest);
        if (number) *number = n;
        std::string bytes = capturedBytes(dir, n);
        return Capture{bytes.size() == 307200 ? bytes : std::string(307200, '\0')};
    }

    bool waitFor(DWORD timeoutMs, const std::function<bool()>& condition) const {
        for (DWORD waited = 0;; waited += 100) {
            if (condition()) return true;
            if (waited >= timeoutMs) return false;
            Sleep(100);
        }
    }

    // The picture of frame n, once the applet is past it.
    Capture frame(const std::wstring& dir, int n) const {
        waitFor(30000, [&] {
            int newest = 0;
            latest(dir, &newest);
            return newest >= n;
        });
        std::string bytes = capturedBytes(dir, n);
        return Capture{bytes.size() == 307200 ? bytes : std::string(307200, '\0')};
    }

    // In the Settings dialog the applet opened: the card list as expected,
    // Automatic chosen; the entry at `pick` chosen and saved as `stored`. The
    // picture a second after the dialog closed.
    Capture chooseCard(const ChildProcess& applet, const std::wstring& dir, const std::vector<std::wstring>& entries,
                       int pick, const std::wstring& stored) const {
        HWND window = testsupport::waitForWindow(applet.id(), L"Settings", 30000);
        EXPECT_NE(window, nullptr);
        if (!window) return Capture{std::string(307200, '\0')};
        SettingsDialogDriver d(window);
        EXPECT_EQ(d.entries(SettingsDialogDriver::cardId), entries);
        EXPECT_EQ(d.selected(SettingsDialogDriver::cardId), 0);
        d.choose(SettingsDialogDriver::cardId, pick);
        EXPECT_TRUE(d.waitSelected(SettingsDialogDriver::cardId, pick, 10000));
        d.click(SettingsDialogDriver::saveId);
        EXPECT_TRUE(d.waitClosed(10000));
        EXPECT_EQ(testsupport::registryString(HKEY_CURRENT_USER, preferencesKey, L"GpuCard"), stored);
        int closedAt = 0;
        latest(dir, &closedAt);
        return frame(dir, closedAt + 20);
    }

    testsupport::RegistryKeyGuard guard{HKEY_CURRENT_USER, preferencesKey};
    testsupport::ScriptedLcd lcd{L"preferences"};
};

void playTwoCards(gpustandin::NvConfig& nv) {
    nv.gpuCount = 2;
    nv.dedicated = nv.available = 8'388'608;
    nv.curAvailable = 4'194'304;
    nv.gpu[0] = {1, "First Test GPU", 30, 50, 1'400'000};
    nv.gpu[1] = {1, "Second Test GPU", 70, 77, 1'900'000};
}

// A value's type and bytes, to see it is left as planted.
struct Raw {
    DWORD type;
    std::vector<BYTE> data;
    bool operator==(const Raw&) const = default;
};

}  // namespace

TEST_F(Preferred, AKeyOfWrongTypesAndAbsurdNumbersStartsWithTheDefaults) {
    CoreTempPublisher coreTemp;
    ASSERT_TRUE(coreTemp.ok());
    CoreTempSharedData data = CoreTempPublisher::readings(1, 4, "E2E Test CPU");
    for (int core = 0; core < 4; ++core) data.temp[core] = 60.0f;
    coreTemp.publish(data);
    gpustandin::StandInHost gpu;
    ASSERT_TRUE(gpu.ready());
    playTwoCards(gpu.block().nv);
    ASSERT_TRUE(gpu.install(L"NvapiStandIn.dll", L"nvapi64.dll"));

    // The picture with no key at all.
    auto run = [&](const wchar_t* tag) {
        const std::wstring dir = lcd.dir().file(tag);
        EnvVar capture(L"LCDEMU_CAPTURE_DIR", dir);
        EnvVar limit(L"LCDEMU_CAPTURE_LIMIT", L"40");
        std::wstring exit = L"menu@20, right@32, down@44, down@46, ok@48";
        EnvVar buttons(L"LCDEMU_BUTTONS", exit);
        ChildProcess applet(program(), L"");
        EXPECT_EQ(applet.wait(60000), std::optional<DWORD>(0)) << "started, ran and ended";
        std::string bytes = capturedBytes(dir, 15);
        return Capture{bytes.size() == 307200 ? bytes : std::string(307200, '\0')};
    };
    Capture defaults = run(L"defaults");

    // Every value of the wrong type or out of its range.
    struct Planted {
        const wchar_t* name;
        DWORD type;
        std::vector<BYTE> data;
    };
    auto dword = [](DWORD v) {
        std::vector<BYTE> b(4);
        std::memcpy(b.data(), &v, 4);
        return b;
    };
    auto text = [](const std::wstring& t) {
        std::vector<BYTE> b((t.size() + 1) * sizeof(wchar_t));
        std::memcpy(b.data(), t.c_str(), b.size());
        return b;
    };
    const std::vector<Planted> planted = {
        {L"WarningColours", REG_SZ, text(L"yes")},
        {L"CpuTemperatureWarm", REG_DWORD, dword(4'000'000'000u)},
        {L"CpuTemperatureHot", REG_DWORD, dword(2)},
        {L"GpuTemperatureWarm", REG_QWORD, std::vector<BYTE>(8, 0x11)},
        {L"CpuLoadWarm", REG_DWORD, dword(0)},
        {L"MemoryHot", REG_DWORD, dword(101)},
        {L"VideoMemoryWarm", REG_BINARY, {1, 2, 3}},
        {L"TemperatureUnit", REG_DWORD, dword(99)},
        {L"GpuCard", REG_DWORD, dword(1)},
        {L"Clock24Hour", REG_DWORD, dword(7)},
        {L"LocalDate", REG_SZ, text(L"1")},
        {L"SensorSource", REG_DWORD, dword(0xFFFFFFFF)},
    };
    Tiravo::UniqueKey key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, preferencesKey, 0, nullptr, 0, KEY_SET_VALUE | KEY_QUERY_VALUE,
                              nullptr, key.put(), nullptr),
              ERROR_SUCCESS);
    for (const Planted& p : planted)
        ASSERT_EQ(RegSetValueExW(key.get(), p.name, 0, p.type, p.data.data(), static_cast<DWORD>(p.data.size())),
                  ERROR_SUCCESS);
    Capture planted_ = run(L"planted");

    // The same page: the first card (Automatic), the source's unit, the 12-hour clock.
    ASSERT_TRUE(drawn(defaults, gpuName));
    ASSERT_TRUE(drawn(defaults, cpuText));
    for (const Area& a : {cpuText, cpuTemperature, gpuName, gpuTemperature})
        EXPECT_LE(differing(defaults, planted_, a), 4) << a.left << "," << a.top;
    EXPECT_NEAR(clockWidth(planted_), clockWidth(defaults), 8) << "the same form of clock";
    EXPECT_EQ(gpu.block().nvSeen.handle[gpustandin::NvGetFullName], gpustandin::nvHandle(0));

    // Nothing was rewritten: only a save writes.
    for (const Planted& p : planted) {
        DWORD type = 0;
        auto stored = testsupport::registryData(HKEY_CURRENT_USER, preferencesKey, p.name, type);
        ASSERT_TRUE(stored) << testsupport::toUtf8(p.name);
        EXPECT_EQ((Raw{type, *stored}), (Raw{p.type, p.data})) << testsupport::toUtf8(p.name);
    }
}

TEST_F(Preferred, TheSecondOfTwoCardsChosenInSettingsFallsBackWhileGoneAndReturns) {
    gpustandin::StandInHost gpu;
    ASSERT_TRUE(gpu.ready());
    gpustandin::NvConfig& nv = gpu.block().nv;
    playTwoCards(nv);
    ASSERT_TRUE(gpu.install(L"NvapiStandIn.dll", L"nvapi64.dll"));
    const volatile uint64_t& nameOf = gpu.block().nvSeen.handle[gpustandin::NvGetFullName];
    const volatile uint64_t& temperatureOf = gpu.block().nvSeen.handle[gpustandin::NvGetThermalSettings];

    const std::wstring dir = lcd.dir().file(L"frames");
    EnvVar capture(L"LCDEMU_CAPTURE_DIR", dir);
    // Menu, Right to the options page, Down to Settings, OK.
    EnvVar buttons(L"LCDEMU_BUTTONS", L"menu@20, right@32, down@44, ok@46");
    ChildProcess applet(program(), L"");
    Capture first = frame(dir, 15);
    ASSERT_TRUE(drawn(first, gpuName)) << "Automatic: the first card";
    EXPECT_EQ(nameOf, gpustandin::nvHandle(0));

    Capture second =
        chooseCard(applet, dir, {L"Automatic", L"First Test GPU", L"Second Test GPU"}, 2, L"nvapi:Second Test GPU#0");
    // Back on the statistics page with the second card's name and figures.
    EXPECT_EQ(nameOf, gpustandin::nvHandle(1));
    EXPECT_EQ(temperatureOf, gpustandin::nvHandle(1));
    EXPECT_GT(differing(first, second, gpuName), 20) << "another name";
    EXPECT_GT(differing(first, second, gpuTemperature), 10) << "another temperature";

    // Taken out: Automatic's first card until it is back, then the second again.
    nv.gpuCount = 1;
    EXPECT_TRUE(waitFor(25000, [&] { return differing(first, latest(dir), gpuName) <= 4; }))
        << "falls back to the first card";
    EXPECT_LE(differing(first, latest(dir), gpuTemperature), 4);
    EXPECT_EQ(testsupport::registryString(HKEY_CURRENT_USER, preferencesKey, L"GpuCard"),
              std::wstring(L"nvapi:Second Test GPU#0"))
        << "the choice stays";
    nv.gpuCount = 2;
    EXPECT_TRUE(waitFor(25000, [&] { return differing(second, latest(dir), gpuName) <= 4; }))
        << "the second card again";
    EXPECT_EQ(temperatureOf, gpustandin::nvHandle(1));
    applet.kill();
}

// NVAPI's card and HWiNFO's readings of it and of an Intel card: the panel
// takes the temperature NVAPI does not give from HWiNFO, and Settings offers
// both cards, the NVIDIA card once.
TEST_F(Preferred, TheSensorProgramsOtherCardIsChosenInSettingsAndFillsWhatNvapiLacks) {
    gpustandin::StandInHost gpu;
    ASSERT_TRUE(gpu.ready());
    gpustandin::NvConfig& nv = gpu.block().nv;
    playTwoCards(nv);
    nv.gpuCount = 1;
    nv.gpu[0] = {1, "NVIDIA GeForce RTX 3070", 37, 66, 1'531'000};  // HWiNFO's temperature of it too
    ASSERT_TRUE(gpu.install(L"NvapiStandIn.dll", L"nvapi64.dll"));
    hwinfostandin::Publisher hwinfo;
    ASSERT_TRUE(hwinfo.ok());
    hwinfo.publish(hwinfostandin::amdDesktopWithNvidiaAndIntelCards());
    auto stopped = hwinfostandin::build(hwinfostandin::amdDesktopWithNvidiaAndIntelCards());
    hwinfostandin::put32(stopped, hwinfo::signatureAt, hwinfo::stoppedSignature);

    const std::wstring dir = lcd.dir().file(L"frames");
    EnvVar capture(L"LCDEMU_CAPTURE_DIR", dir);
    EnvVar buttons(L"LCDEMU_BUTTONS", L"menu@150, right@162, down@174, ok@176");
    ChildProcess applet(program(), L"");
    constexpr uint32_t yellow = 0xC8C850;
    auto errorMessage = [&](const Capture& c) { return c.hasColourIn(4, 113, 226, 208, yellow, 10); };
    Capture first = frame(dir, 15);
    ASSERT_TRUE(drawn(first, gpuName));
    ASSERT_TRUE(drawn(first, gpuTemperature)) << "NVAPI's temperature";
    EXPECT_FALSE(errorMessage(first));

    // NVAPI gives no temperature: HWiNFO's of that card, the same figure.
    nv.status[gpustandin::NvGetThermalSettings] = -1;
    int now = 0;
    latest(dir, &now);
    Capture filled = frame(dir, now + 15);
    EXPECT_LE(differing(first, filled, gpuTemperature), 4) << "HWiNFO's 66 degrees";
    EXPECT_FALSE(errorMessage(filled)) << "no figure missing";
    // Without HWiNFO the figure is missing.
    hwinfo.publish(stopped);
    EXPECT_TRUE(waitFor(10000, [&] { return errorMessage(latest(dir)); })) << "the panel's message";
    EXPECT_GT(differing(first, latest(dir), gpuTemperature), 10) << "no temperature";
    hwinfo.publish(hwinfostandin::amdDesktopWithNvidiaAndIntelCards());
    EXPECT_TRUE(waitFor(10000, [&] { return !errorMessage(latest(dir)); }));
    latest(dir, &now);
    ASSERT_LT(now, 140) << "the steps above took longer than the button schedule allows";

    Capture intel = chooseCard(applet, dir, {L"Automatic", L"NVIDIA GeForce RTX 3070", L"Intel Arc A770"}, 2,
                               L"sensor:Intel Arc A770");
    // The Intel card's name and figures (48 degrees), no message.
    EXPECT_GT(differing(first, intel, gpuName), 20) << "another name";
    EXPECT_GT(differing(first, intel, gpuTemperature), 10) << "another temperature";
    EXPECT_FALSE(errorMessage(intel));
    // HWiNFO stopped: the NVIDIA card meanwhile, the Intel card again once back.
    hwinfo.publish(stopped);
    EXPECT_TRUE(waitFor(10000, [&] { return differing(first, latest(dir), gpuName) <= 4; })) << "NVAPI's card";
    hwinfo.publish(hwinfostandin::amdDesktopWithNvidiaAndIntelCards());
    EXPECT_TRUE(waitFor(10000, [&] { return differing(intel, latest(dir), gpuName) <= 4; })) << "the Intel card";
    applet.kill();
}
