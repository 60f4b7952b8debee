// The Settings dialog, run in this process on a thread of its own and driven
// from the test's thread as a user would.
#include "PreferencesStore.h"
#include "SettingsDialog.h"
#include "SettingsDialogDriver.h"
#include "StartupRegistry.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using testsupport::SettingsDialogDriver;
using testsupport::toUtf8;

namespace {

constexpr DWORD timeoutMs = 10000;

// The modal dialog on its own thread, as the application opens it.
class RunningDialog {
public:
    explicit RunningDialog(const SettingsDialog::Input* input = nullptr) : driver_(nullptr), input_(input) {
        thread_.reset(CreateThread(nullptr, 0, threadMain, this, 0, nullptr));
        driver_ = SettingsDialogDriver(testsupport::waitForWindow(GetCurrentProcessId(), L"Settings", timeoutMs));
    }
    ~RunningDialog() {
        if (!finished(0) && IsWindow(driver_.window())) driver_.click(SettingsDialogDriver::cancelId);
        finished(timeoutMs);
    }
    RunningDialog(const RunningDialog&) = delete;
    RunningDialog& operator=(const RunningDialog&) = delete;

    const SettingsDialogDriver& driver() const { return driver_; }
    bool opened() const { return driver_.window() != nullptr; }
    // The modal call returned (the dialog closed), within the time.
    bool finished(DWORD waitMs) { return WaitForSingleObject(thread_.get(), waitMs) == WAIT_OBJECT_0; }
    INT_PTR result() const { return result_; }

private:
    static DWORD WINAPI threadMain(void* param) {
        auto* self = static_cast<RunningDialog*>(param);
        self->result_ = DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(SettingsDialog::resourceId),
                                        nullptr, settingsDialogProc, reinterpret_cast<LPARAM>(self->input_));
        return 0;
    }

    Tiravo::UniqueHandle thread_;
    SettingsDialogDriver driver_;
    const SettingsDialog::Input* input_;
    INT_PTR result_ = -2;
};

class SettingsDialogTest : public testing::Test {
protected:
    SettingsDialogTest() : exe(registry.install()) {}

    std::wstring commandLine(const std::wstring& options = L"") const {
        return L"\"" + exe + L"\"" + options;
    }

    StartupRegistry registry;
    std::wstring exe;
    // Each test starts without preferences; the guard puts back what was there.
    testsupport::RegistryKeyGuard preferencesGuard{HKEY_CURRENT_USER, preferencesKeyPath};
    bool noPreferences = [] {
        RegDeleteTreeW(HKEY_CURRENT_USER, preferencesKeyPath);
        RegDeleteKeyW(HKEY_CURRENT_USER, preferencesKeyPath);
        return true;
    }();
};

const SettingsDialog::Input twoCards{{
    {L"nvapi:NVIDIA GeForce RTX 3070#0", L"NVIDIA GeForce RTX 3070"},
    {L"pci:1002:73bf:3:0.0", L"AMD Radeon RX 6800"},
}};

bool preferencesStored() { return testsupport::registryKeyExists(HKEY_CURRENT_USER, preferencesKeyPath); }

RECT dialogUnits(HWND dialog, int x, int y, int width, int height) {
    RECT r{x, y, x + width, y + height};
    MapDialogRect(dialog, &r);
    return r;
}

}  // namespace

TEST_F(SettingsDialogTest, LaysOutItsControlsAsTheTemplateSays) {
    RunningDialog dialog;
    ASSERT_TRUE(dialog.opened());
    HWND window = dialog.driver().window();

    LONG style = GetWindowLongW(window, GWL_STYLE);
    EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU), WS_CAPTION | WS_SYSMENU);
    EXPECT_EQ(style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0);
    EXPECT_EQ(GetWindowLongW(window, GWL_EXSTYLE) & (WS_EX_TOPMOST | WS_EX_APPWINDOW),
              WS_EX_TOPMOST | WS_EX_APPWINDOW);
    LOGFONTW font{};
    ASSERT_NE(GetObjectW(reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0)), sizeof font, &font), 0);
    EXPECT_EQ(std::wstring(font.lfFaceName).rfind(L"MS Shell Dlg", 0), 0u) << toUtf8(font.lfFaceName);
    Tiravo::WindowDc screen(nullptr);
    EXPECT_EQ(font.lfHeight, -MulDiv(8, GetDeviceCaps(screen.get(), LOGPIXELSY), 72));
    EXPECT_EQ(font.lfWeight, FW_NORMAL);
    EXPECT_FALSE(font.lfItalic);
    RECT client{};
    GetClientRect(window, &client);
    RECT size = dialogUnits(window, 0, 0, 296, 344);
    EXPECT_EQ(client.right, size.right);
    EXPECT_EQ(client.bottom, size.bottom);

    struct Control {
        const wchar_t* windowClass;
        int id;
        const wchar_t* text;
        RECT units;
        bool visible;
    };
    // The start-up controls as they always were, moved into their group;
    // each label just before the control its mnemonic reaches.
    const std::vector<Control> expected = {
        {L"Button", -1, L"Start-up", {7, 4, 282, 128}, true},
        {L"Static", -1, L"Startup with Windows", {14, 21, 74, 8}, true},
        {L"Button", 1002, L"", {93, 21, 16, 10}, true},
        {L"Static", -1,
         L"There is a bug in Logitech's driver that disables the G19 LCD keys if this app starts before the "
         L"Logitech software is ready even though the display will always work. So if you find the LCD keys "
         L"don't respond, you can increase the delay to something like 15",
         {14, 40, 246, 32}, true},
        {L"Static", -1, L"Delay in seconds", {14, 84, 54, 8}, true},
        {L"Edit", 1001, L"", {93, 81, 36, 14}, true},
        {L"Static", -1,
         L"Tip: You might want to disable the CoreTemp G15 applet so that it does not show up on top if this "
         L"applet.",
         {14, 107, 243, 19}, true},
        {L"Button", -1, L"Figures", {7, 137, 282, 82}, true},
        {L"Static", -1, L"&Warning colours", {14, 152, 74, 8}, true},
        {L"Button", 1010, L"Amber, then red, past the thresholds", {93, 151, 188, 10}, true},
        {L"Static", -1, L"Temperature &unit", {14, 168, 74, 8}, true},
        {L"ComboBox", 1011, L"", {93, 166, 188, 0}, true},
        {L"Static", -1, L"&Clock", {14, 185, 74, 8}, true},
        {L"ComboBox", 1012, L"", {93, 183, 188, 0}, true},
        {L"Static", -1, L"&Date", {14, 202, 74, 8}, true},
        {L"ComboBox", 1013, L"", {93, 200, 188, 0}, true},
        {L"Button", -1, L"Sources", {7, 224, 282, 82}, true},
        {L"Static", -1, L"&Graphics card", {14, 239, 74, 8}, true},
        {L"ComboBox", 1014, L"", {93, 237, 188, 0}, true},
        {L"Static", -1, L"&Sensor program", {14, 256, 74, 8}, true},
        {L"ComboBox", 1015, L"", {93, 254, 188, 0}, true},
        {L"Static", -1, L"Web server &port", {14, 273, 74, 8}, true},
        {L"Edit", 1016, L"8085", {93, 271, 36, 14}, true},
        {L"Static", -1, L"of LibreHardwareMonitor", {136, 273, 145, 8}, true},
        {L"Static", -1, L"Use&r, password", {14, 290, 74, 8}, true},
        {L"Edit", 1017, L"", {93, 288, 91, 14}, true},
        {L"Edit", 1018, L"", {190, 288, 91, 14}, true},
        {L"Static", 1004, L"Delay must be numbers and smaller than 4 digits", {7, 313, 282, 8}, false},
        {L"Button", 1000, L"Save", {183, 323, 50, 14}, true},
        {L"Button", 1003, L"Cancel", {240, 323, 50, 14}, true},
    };
    // Children come in template order, which is also the tab order.
    std::vector<HWND> children;
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        children.push_back(child);
    ASSERT_EQ(children.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const Control& c = expected[i];
        HWND child = children[i];
        SCOPED_TRACE(i);
        wchar_t cls[64] = {};
        GetClassNameW(child, cls, 64);
        EXPECT_STREQ(cls, c.windowClass);
        EXPECT_EQ(static_cast<int16_t>(GetDlgCtrlID(child)), c.id);
        wchar_t text[512] = {};
        if (c.id < 1011 || c.id > 1015) GetWindowTextW(child, text, 512);  // a combo box's is its entry
        EXPECT_EQ(std::wstring(text), c.text);
        EXPECT_EQ(IsWindowVisible(child) != FALSE, c.visible);
        RECT r{};
        GetWindowRect(child, &r);
        MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&r), 2);
        // Position and size are converted from dialog units one by one.
        RECT origin = dialogUnits(window, c.units.left, c.units.top, 0, 0);
        RECT extent = dialogUnits(window, 0, 0, c.units.right, c.units.bottom);
        EXPECT_EQ(r.left, origin.left);
        EXPECT_EQ(r.top, origin.top);
        EXPECT_EQ(r.right - r.left, extent.right);
        // A closed combo box is as tall as its font makes it.
        if (c.units.bottom) {
            EXPECT_EQ(r.bottom - r.top, extent.bottom);
        }
    }
    auto styleOf = [&](int id) { return GetWindowLongW(dialog.driver().item(id), GWL_STYLE); };
    EXPECT_EQ(styleOf(1002) & BS_TYPEMASK, BS_AUTOCHECKBOX);
    EXPECT_EQ(styleOf(1000) & BS_TYPEMASK, BS_PUSHBUTTON) << "Save is not the default button";
    EXPECT_EQ(styleOf(1003) & BS_TYPEMASK, BS_PUSHBUTTON);
    EXPECT_EQ(styleOf(1001) & (ES_AUTOHSCROLL | ES_NUMBER), ES_AUTOHSCROLL);
    // The dialog manager draws an edit's border as a sunken edge.
    EXPECT_TRUE((styleOf(1001) & WS_BORDER) ||
                (GetWindowLongW(dialog.driver().item(1001), GWL_EXSTYLE) & WS_EX_CLIENTEDGE));
    EXPECT_EQ(styleOf(1010) & BS_TYPEMASK, BS_AUTOCHECKBOX);
    for (int id : {1011, 1012, 1013, 1014, 1015}) EXPECT_EQ(styleOf(id) & 3, CBS_DROPDOWNLIST) << id;
    for (int id : {1000, 1001, 1002, 1003, 1010, 1011, 1012, 1013, 1014, 1015, 1016, 1017, 1018})
        EXPECT_TRUE(styleOf(id) & WS_TABSTOP) << id;
    EXPECT_TRUE(styleOf(1016) & ES_NUMBER) << "the port takes digits only";
    EXPECT_TRUE(styleOf(1018) & ES_PASSWORD) << "the password is not shown";
}

TEST_F(SettingsDialogTest, OpensWithTheStoredSettings) {
    struct Case {
        const char* name;
        std::optional<std::wstring> runValue;
        bool checked;
        std::wstring delay;
    };
    const std::vector<Case> cases = {
        {"no value", std::nullopt, false, L""},
        {"on without a delay", commandLine(), true, L""},
        {"on with 15", commandLine(L" -delay15"), true, L"15"},
        {"unreadable value", commandLine(L" -delay15") + std::wstring(300, L' '), false, L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.runValue)
            registry.run.setString(*c.runValue);
        else
            registry.run.remove();
        RunningDialog dialog;
        ASSERT_TRUE(dialog.opened());
        EXPECT_EQ(dialog.driver().checked(), c.checked);
        EXPECT_EQ(dialog.driver().text(SettingsDialogDriver::delayEditId), c.delay);
        EXPECT_FALSE(dialog.driver().messageShown());
    }
}

TEST_F(SettingsDialogTest, SaveStoresTheFirstThreeDigitsAndCloses) {
    struct Case {
        const char* name;
        std::optional<std::wstring> before;
        bool toggle;
        std::wstring typed;
        std::optional<std::wstring> after;
    };
    const std::vector<Case> cases = {
        {"empty field: no delay", std::nullopt, true, L"", commandLine()},
        {"only three characters count", std::nullopt, true, L"1234", commandLine(L" -delay123")},
        {"leading zeros", std::nullopt, true, L"007", commandLine(L" -delay7")},
        {"zero", std::nullopt, true, L"0", commandLine()},
        {"changed delay, still on", commandLine(L" -delay15"), false, L"30", commandLine(L" -delay30")},
        {"turned off", commandLine(L" -delay15"), true, L"15", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.before)
            registry.run.setString(*c.before);
        else
            registry.run.remove();
        RunningDialog dialog;
        ASSERT_TRUE(dialog.opened());
        const auto& d = dialog.driver();
        if (c.toggle) d.click(SettingsDialogDriver::startupCheckId);
        d.typeDelay(c.typed);
        d.click(SettingsDialogDriver::saveId);
        ASSERT_TRUE(dialog.finished(timeoutMs)) << "Save closes the dialog";
        EXPECT_EQ(dialog.result(), 0);
        EXPECT_EQ(registry.runValue(), c.after);
    }
}

TEST_F(SettingsDialogTest, ANonDigitShowsTheMessageAndKeepsTheDialogOpenUntilCorrected) {
    for (std::wstring typed : {L"12a", L"-5", L" 7", L"1.5"}) {
        SCOPED_TRACE(toUtf8(typed));
        registry.run.remove();
        RegDeleteTreeW(HKEY_CURRENT_USER, preferencesKeyPath);
        RegDeleteKeyW(HKEY_CURRENT_USER, preferencesKeyPath);
        RunningDialog dialog;
        ASSERT_TRUE(dialog.opened());
        const auto& d = dialog.driver();
        d.click(SettingsDialogDriver::startupCheckId);
        d.typeDelay(typed);
        d.click(SettingsDialogDriver::saveId);
        ASSERT_TRUE(d.waitMessageShown(timeoutMs));
        EXPECT_FALSE(dialog.finished(0));
        EXPECT_EQ(registry.runValue(), std::nullopt) << "nothing saved";
        EXPECT_FALSE(preferencesStored());

        d.typeDelay(L"42");
        d.click(SettingsDialogDriver::saveId);
        ASSERT_TRUE(dialog.finished(timeoutMs));
        EXPECT_EQ(registry.runValue(), commandLine(L" -delay42"));
    }
}

TEST_F(SettingsDialogTest, CancelEscapeAndTheCloseBoxCloseWithoutSaving) {
    struct Case {
        const char* name;
        std::function<void(const SettingsDialogDriver&)> close;
    };
    const std::vector<Case> cases = {
        {"Cancel", [](const SettingsDialogDriver& d) { d.click(SettingsDialogDriver::cancelId); }},
        {"Escape", [](const SettingsDialogDriver& d) { d.pressKey(VK_ESCAPE); }},
        {"close box", [](const SettingsDialogDriver& d) { d.clickCloseBox(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        registry.run.setString(commandLine(L" -delay15"));
        RunningDialog dialog;
        ASSERT_TRUE(dialog.opened());
        const auto& d = dialog.driver();
        d.click(SettingsDialogDriver::startupCheckId);
        d.typeDelay(L"9");
        ASSERT_TRUE(d.waitDelayText(L"9", timeoutMs));
        EXPECT_FALSE(d.checked());
        c.close(d);
        ASSERT_TRUE(dialog.finished(timeoutMs));
        EXPECT_EQ(dialog.result(), 0) << "ended by the dialog, not destroyed under its loop";
        EXPECT_EQ(registry.runValue(), commandLine(L" -delay15"));
        EXPECT_FALSE(preferencesStored());
    }
}

TEST_F(SettingsDialogTest, EnterDoesNothing) {
    RunningDialog dialog;
    ASSERT_TRUE(dialog.opened());
    const auto& d = dialog.driver();
    // Not on Save, where Enter would press it.
    EXPECT_EQ(d.focused(), d.item(SettingsDialogDriver::startupCheckId));
    d.pressKey(VK_RETURN);
    d.click(SettingsDialogDriver::startupCheckId);
    d.typeDelay(L"5");
    d.pressKey(VK_RETURN);  // on the check box
    PostMessageW(d.item(SettingsDialogDriver::delayEditId), WM_CHAR, L'6', 0);
    // The character typed after Enter arrived: Enter was handled and the
    // dialog is still there.
    ASSERT_TRUE(d.waitDelayText(L"56", timeoutMs));
    EXPECT_FALSE(dialog.finished(0));
    EXPECT_FALSE(d.messageShown());
    EXPECT_EQ(registry.runValue(), std::nullopt);
}

namespace {

using D = SettingsDialogDriver;

Preferences awayFromDefaults() {
    Preferences p;
    p.warningColours = false;
    p.temperatureUnit = TemperatureUnit::Fahrenheit;
    p.clock24Hour = true;
    p.localDate = true;
    p.gpuCard = L"pci:1002:73bf:3:0.0";
    p.sensorSource = SensorSource::HWiNFO;
    p.webServer = {8090, L"monitor", L"s\u00E9cret"};
    return p;
}

}  // namespace

TEST_F(SettingsDialogTest, OpensWithTheStoredPreferences) {
    struct Case {
        const char* name;
        std::optional<Preferences> stored;
        const SettingsDialog::Input* input;
        bool warnings;
        int unit, clock, date, card, source;
        std::vector<std::wstring> cards;
    };
    Preferences gone;
    gone.gpuCard = L"nvapi:NVIDIA GeForce GT 1030#0";
    Preferences listed;
    listed.gpuCard = L"nvapi:NVIDIA GeForce RTX 3070#0";
    const std::vector<std::wstring> both = {L"Automatic", L"NVIDIA GeForce RTX 3070", L"AMD Radeon RX 6800"};
    const std::vector<Case> cases = {
        {"no key: the defaults", std::nullopt, &twoCards, true, 0, 0, 0, 0, 0, both},
        {"every choice away from its default", awayFromDefaults(), &twoCards, false, 2, 1, 1, 2, 2, both},
        {"a listed card", listed, &twoCards, true, 0, 0, 0, 1, 0, both},
        {"a chosen card not here now", gone, &twoCards, true, 0, 0, 0, 3, 0,
         {L"Automatic", L"NVIDIA GeForce RTX 3070", L"AMD Radeon RX 6800", L"The chosen card (not found now)"}},
        {"no cards given", std::nullopt, nullptr, true, 0, 0, 0, 0, 0, {L"Automatic"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.stored) {
            ASSERT_TRUE(writePreferences(*c.stored));
        }
        RunningDialog dialog(c.input);
        ASSERT_TRUE(dialog.opened());
        const auto& d = dialog.driver();
        EXPECT_EQ(d.checked(D::warningColoursId), c.warnings);
        EXPECT_EQ(d.selected(D::temperatureUnitId), c.unit);
        EXPECT_EQ(d.selected(D::clockId), c.clock);
        EXPECT_EQ(d.selected(D::dateId), c.date);
        EXPECT_EQ(d.selected(D::cardId), c.card);
        EXPECT_EQ(d.selected(D::sensorSourceId), c.source);
        EXPECT_EQ(d.entries(D::cardId), c.cards);
        EXPECT_EQ(d.entries(D::temperatureUnitId),
                  (std::vector<std::wstring>{L"As the source gives it", L"Celsius (\u00B0C)", L"Fahrenheit (\u00B0F)"}));
        EXPECT_EQ(d.entries(D::clockId), (std::vector<std::wstring>{L"12-hour (7:15:49 PM)", L"24-hour (19:15:49)"}));
        EXPECT_EQ(d.entries(D::dateId).size(), 2u);
        EXPECT_EQ(d.entries(D::sensorSourceId),
                  (std::vector<std::wstring>{L"Automatic", L"Core Temp", L"HWiNFO",
                                             L"LibreHardwareMonitor (web server)",
                                             L"Libre- or OpenHardwareMonitor (WMI)"}));
        const WebServerSettings server = c.stored ? c.stored->webServer : WebServerSettings{};
        EXPECT_EQ(d.text(D::webServerPortId), std::to_wstring(server.port));
        EXPECT_EQ(d.text(D::webServerUserId), server.user);
        EXPECT_EQ(d.text(D::webServerPasswordId), server.password);
        dialog.driver().click(D::cancelId);
        ASSERT_TRUE(dialog.finished(timeoutMs));
        RegDeleteTreeW(HKEY_CURRENT_USER, preferencesKeyPath);
        RegDeleteKeyW(HKEY_CURRENT_USER, preferencesKeyPath);
    }
}

TEST_F(SettingsDialogTest, SaveWritesEveryChoiceAndKeepsWhatTheDialogDoesNotShow) {
    Preferences before;
    before.cpuTemperature = {70, 80};  // no control of its own
    ASSERT_TRUE(writePreferences(before));
    RunningDialog dialog(&twoCards);
    ASSERT_TRUE(dialog.opened());
    const auto& d = dialog.driver();
    d.click(D::warningColoursId);
    d.choose(D::temperatureUnitId, 2);
    d.choose(D::clockId, 1);
    d.choose(D::dateId, 1);
    d.choose(D::cardId, 2);
    d.choose(D::sensorSourceId, 2);
    ASSERT_TRUE(d.waitSelected(D::sensorSourceId, 2, timeoutMs));
    SetDlgItemTextW(d.window(), D::webServerPortId, L"8090");
    SetDlgItemTextW(d.window(), D::webServerUserId, L"monitor");
    SetDlgItemTextW(d.window(), D::webServerPasswordId, L"s\u00E9cret");
    EXPECT_EQ(readPreferences(), before) << "nothing written before Save";
    d.click(D::saveId);
    ASSERT_TRUE(dialog.finished(timeoutMs));
    Preferences expected = awayFromDefaults();
    expected.cpuTemperature = {70, 80};
    EXPECT_EQ(readPreferences(), expected);
    EXPECT_EQ(registry.runValue(), std::nullopt) << "start-up as it was";
}

TEST_F(SettingsDialogTest, AChosenCardNotHereStaysChosenUnlessAnotherIsPicked) {
    struct Case {
        const char* name;
        int pick;  // -1: the list untouched
        std::wstring stored;
    };
    const std::vector<Case> cases = {
        {"untouched", -1, L"nvapi:NVIDIA GeForce GT 1030#0"},
        {"Automatic", 0, L""},
        {"another card", 1, L"nvapi:NVIDIA GeForce RTX 3070#0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Preferences gone;
        gone.gpuCard = L"nvapi:NVIDIA GeForce GT 1030#0";
        ASSERT_TRUE(writePreferences(gone));
        RunningDialog dialog(&twoCards);
        ASSERT_TRUE(dialog.opened());
        const auto& d = dialog.driver();
        if (c.pick >= 0) {
            d.choose(D::cardId, c.pick);
            ASSERT_TRUE(d.waitSelected(D::cardId, c.pick, timeoutMs));
        }
        d.click(D::saveId);
        ASSERT_TRUE(dialog.finished(timeoutMs));
        EXPECT_EQ(readPreferences().gpuCard, c.stored);
    }
}

TEST_F(SettingsDialogTest, EveryControlIsReachedByTheKeyboard) {
    RunningDialog dialog(&twoCards);
    ASSERT_TRUE(dialog.opened());
    const auto& d = dialog.driver();
    ASSERT_TRUE(d.waitFocus(D::startupCheckId, timeoutMs));
    // Tab goes down the dialog, group by group, then round again.
    for (int id : {D::delayEditId, D::warningColoursId, D::temperatureUnitId, D::clockId, D::dateId, D::cardId,
                   D::sensorSourceId, D::webServerPortId, D::webServerUserId, D::webServerPasswordId, D::saveId,
                   D::cancelId, D::startupCheckId}) {
        d.pressKey(VK_TAB);
        ASSERT_TRUE(d.waitFocus(id, timeoutMs)) << id;
    }
    // Each label's letter reaches its control; the arrows choose in a list.
    struct Mnemonic {
        wchar_t letter;
        int id;
    };
    for (Mnemonic m : {Mnemonic{L'g', D::cardId}, {L'u', D::temperatureUnitId}, {L'c', D::clockId},
                       {L'd', D::dateId}, {L's', D::sensorSourceId}, {L'p', D::webServerPortId},
                       {L'r', D::webServerUserId}, {L'w', D::warningColoursId}}) {
        d.pressAlt(m.letter);
        ASSERT_TRUE(d.waitFocus(m.id, timeoutMs)) << static_cast<char>(m.letter);
    }
    d.pressKey(VK_SPACE);  // on the warning colours
    ASSERT_TRUE(d.waitChecked(D::warningColoursId, false, timeoutMs));
    d.pressAlt(L'g');
    ASSERT_TRUE(d.waitFocus(D::cardId, timeoutMs));
    d.pressKey(VK_DOWN);
    d.pressKey(VK_DOWN);
    ASSERT_TRUE(d.waitSelected(D::cardId, 2, timeoutMs));
    d.pressAlt(L'u');
    ASSERT_TRUE(d.waitFocus(D::temperatureUnitId, timeoutMs));
    d.pressKey(VK_DOWN);
    ASSERT_TRUE(d.waitSelected(D::temperatureUnitId, 1, timeoutMs));
    d.click(D::saveId);
    ASSERT_TRUE(dialog.finished(timeoutMs));
    Preferences p = readPreferences();
    EXPECT_FALSE(p.warningColours);
    EXPECT_EQ(p.gpuCard, L"pci:1002:73bf:3:0.0");
    EXPECT_EQ(p.temperatureUnit, TemperatureUnit::Celsius);
}

namespace {

// The preferences key as a user may find it after a tool or a policy changed
// its permissions: readable, not writable. Writable again when done.
class ReadOnlyKey {
public:
    explicit ReadOnlyKey(const wchar_t* path) : path_(path) {
        Tiravo::UniqueKey key;
        if (RegCreateKeyExW(HKEY_CURRENT_USER, path_, 0, nullptr, 0, WRITE_DAC, nullptr, key.put(), nullptr) !=
            ERROR_SUCCESS)
            return;
        ok_ = setAccess(key.get(), KEY_READ | WRITE_DAC);
    }
    ~ReadOnlyKey() { writable(); }
    ReadOnlyKey(const ReadOnlyKey&) = delete;
    ReadOnlyKey& operator=(const ReadOnlyKey&) = delete;

    bool ok() const { return ok_; }
    bool writable() {
        Tiravo::UniqueKey key;
        return RegOpenKeyExW(HKEY_CURRENT_USER, path_, 0, WRITE_DAC, key.put()) == ERROR_SUCCESS &&
               setAccess(key.get(), KEY_ALL_ACCESS);
    }

private:
    // Everyone may do this much with the key, and nothing else.
    static bool setAccess(HKEY key, DWORD access) {
        BYTE sid[SECURITY_MAX_SID_SIZE];
        DWORD sidBytes = sizeof sid;
        if (!CreateWellKnownSid(WinWorldSid, nullptr, sid, &sidBytes)) return false;
        alignas(DWORD) BYTE acl[256];
        SECURITY_DESCRIPTOR descriptor;
        return InitializeAcl(reinterpret_cast<ACL*>(acl), sizeof acl, ACL_REVISION) &&
               AddAccessAllowedAce(reinterpret_cast<ACL*>(acl), ACL_REVISION, access, sid) &&
               InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) &&
               SetSecurityDescriptorDacl(&descriptor, TRUE, reinterpret_cast<ACL*>(acl), FALSE) &&
               RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, &descriptor) == ERROR_SUCCESS;
    }

    const wchar_t* path_;
    bool ok_ = false;
};

}  // namespace

TEST_F(SettingsDialogTest, ASaveThatCannotWriteSaysSoAndKeepsTheDialogOpen) {
    struct Case {
        const char* name;
        bool preferencesWritable;
        bool installed;
        const wchar_t* said;  // in the message
        bool preferencesSaved;
    };
    const std::vector<Case> cases = {
        {"the preferences key not writable", false, true, L"The other settings could not be saved", false},
        {"Startup with Windows without the installed copy", true, false, L"\"Startup with Windows\" could not", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        registry.run.remove();
        if (!c.installed) registry.installDir.remove();
        ReadOnlyKey readOnly(preferencesKeyPath);
        if (c.preferencesWritable) {
            ASSERT_TRUE(readOnly.writable());
        } else {
            ASSERT_TRUE(readOnly.ok());
        }
        RunningDialog dialog(&twoCards);
        ASSERT_TRUE(dialog.opened());
        const auto& d = dialog.driver();
        d.click(D::startupCheckId);
        d.choose(D::clockId, 1);
        ASSERT_TRUE(d.waitSelected(D::clockId, 1, timeoutMs));
        d.click(D::saveId);

        HWND box = testsupport::waitForWindow(GetCurrentProcessId(), SettingsDialog::saveFailedCaption, timeoutMs);
        ASSERT_NE(box, nullptr) << "a message says the save failed";
        std::wstring text = testsupport::messageBoxText(box);
        EXPECT_NE(text.find(c.said), std::wstring::npos) << toUtf8(text);
        EXPECT_NE(text.find(L"stays open"), std::wstring::npos) << toUtf8(text);
        testsupport::pressButton(box, IDOK);
        EXPECT_FALSE(dialog.finished(500)) << "the dialog stays open";
        EXPECT_EQ(d.selected(D::clockId), 1) << "with the choices made";
        // What could be written was.
        EXPECT_EQ(readPreferences().clock24Hour, c.preferencesSaved);
        EXPECT_EQ(registry.runValue(), c.installed ? std::optional(commandLine()) : std::nullopt);

        // Once it can be written, Save saves and closes.
        ASSERT_TRUE(readOnly.writable());
        if (!c.installed) registry.install();
        d.click(D::saveId);
        ASSERT_TRUE(dialog.finished(timeoutMs));
        EXPECT_TRUE(readPreferences().clock24Hour);
        EXPECT_EQ(registry.runValue(), commandLine());
        RegDeleteTreeW(HKEY_CURRENT_USER, preferencesKeyPath);
        RegDeleteKeyW(HKEY_CURRENT_USER, preferencesKeyPath);
    }
}

TEST_F(SettingsDialogTest, TwinCardsAreToldApartAndAnEarlierChoiceOfTheProgramsNameFindsItsCard) {
    const std::wstring rtx = L"NVIDIA GeForce RTX 3070";
    const SettingsDialog::Input twins{{
        {L"nvapi:" + rtx + L"#0", rtx, L"sensor:" + rtx},
        {L"nvapi:" + rtx + L"#1", rtx, L"sensor:" + rtx + L" (2)"},
        {L"sensor:Intel Arc A770", L"Intel Arc A770"},
    }};
    struct Case {
        const char* name;
        std::wstring stored;
        int selected;
        std::wstring savedUntouched;
    };
    const std::vector<Case> cases = {
        {"the second twin", L"nvapi:" + rtx + L"#1", 2, L"nvapi:" + rtx + L"#1"},
        {"the sensor program's name of the first", L"sensor:" + rtx, 1, L"nvapi:" + rtx + L"#0"},
        {"the sensor program's name of the second", L"sensor:" + rtx + L" (2)", 2, L"nvapi:" + rtx + L"#1"},
        {"a card only the program reads", L"sensor:Intel Arc A770", 3, L"sensor:Intel Arc A770"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Preferences stored;
        stored.gpuCard = c.stored;
        ASSERT_TRUE(writePreferences(stored));
        RunningDialog dialog(&twins);
        ASSERT_TRUE(dialog.opened());
        const auto& d = dialog.driver();
        EXPECT_EQ(d.entries(D::cardId),
                  (std::vector<std::wstring>{L"Automatic", rtx, rtx + L" (2)", L"Intel Arc A770"}));
        EXPECT_EQ(d.selected(D::cardId), c.selected);
        d.click(D::saveId);
        ASSERT_TRUE(dialog.finished(timeoutMs));
        EXPECT_EQ(readPreferences().gpuCard, c.savedUntouched);
    }
}
