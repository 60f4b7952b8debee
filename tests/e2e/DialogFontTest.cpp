// The prefix's dialog font (tools/env.sh): every label, check box and list
// entry of the Settings dialog shows its whole text, and the dialog fits the
// screen, at 96 and at 144 dots per inch, as it does on Windows.
#include "SettingsDialog.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr wchar_t reportVariable[] = L"PENDRAVINE_DIALOG_REPORT";
// When set (a folder), each run shows the dialog for a picture (holdForPicture).
constexpr wchar_t shotsVariable[] = L"PENDRAVINE_DIALOG_SHOTS";

// Long names real cards have; a twin's with its "(2)".
const SettingsDialog::Input cards{{
    {L"nvapi:NVIDIA GeForce RTX 4090 Laptop GPU#0", L"NVIDIA GeForce RTX 4090 Laptop GPU"},
    {L"nvapi:NVIDIA GeForce RTX 4090 Laptop GPU#1", L"NVIDIA GeForce RTX 4090 Laptop GPU"},
    {L"pci:1002:744c:3:0.0", L"AMD Radeon RX 7900 XTX"},
    {L"sensor:Intel(R) Arc(TM) A770 Graphics", L"Intel(R) Arc(TM) A770 Graphics"},
}};

std::wstring textOf(HWND control) {
    wchar_t text[512];
    int n = GetWindowTextW(control, text, 512);
    return std::wstring(text, static_cast<size_t>(n > 0 ? n : 0));
}

// What the text takes in the control's font, broken as the control breaks it.
RECT measure(HWND control, const std::wstring& text, int width, UINT flags) {
    RECT need{0, 0, width, 0};
    Tiravo::WindowDc dc(control);
    HGDIOBJ old = SelectObject(dc.get(), reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
    DrawTextW(dc.get(), text.c_str(), -1, &need, DT_CALCRECT | DT_EXPANDTABS | flags);
    SelectObject(dc.get(), old);
    return need;
}

struct Findings {
    int statics = 0;
    std::vector<std::string> misfits;
    void add(const std::wstring& what, const char* why, int need = 0, int room = 0) {
        misfits.push_back(testsupport::toUtf8(what) + ": " + why + " (" + std::to_string(need) + " of " +
                          std::to_string(room) + " px)");
    }
};

BOOL CALLBACK inspect(HWND control, LPARAM param) {
    auto& f = *reinterpret_cast<Findings*>(param);
    wchar_t cls[32];
    GetClassNameW(control, cls, 32);
    RECT box{};
    GetClientRect(control, &box);
    std::wstring text = textOf(control);
    LONG style = GetWindowLongW(control, GWL_STYLE);
    if (lstrcmpiW(cls, L"Static") == 0) {
        ++f.statics;
        RECT need = measure(control, text, box.right, DT_WORDBREAK);
        if (need.right > box.right) f.add(text, "too wide", need.right, box.right);
        if (need.bottom > box.bottom) f.add(text, "a line is cut off", need.bottom, box.bottom);
    } else if (lstrcmpiW(cls, L"Button") == 0 && (style & BS_TYPEMASK) == BS_AUTOCHECKBOX && !text.empty()) {
        // The box and its gap come before the text.
        int boxWidth = GetSystemMetrics(SM_CXMENUCHECK) + 4;
        RECT need = measure(control, text, 0, DT_SINGLELINE);
        if (boxWidth + need.right > box.right) f.add(text, "check box text cut off", boxWidth + need.right, box.right);
        if (need.bottom > box.bottom) f.add(text, "check box text too tall", need.bottom, box.bottom);
    } else if (lstrcmpiW(cls, L"Button") == 0 && (style & BS_TYPEMASK) == BS_GROUPBOX) {
        RECT need = measure(control, text, 0, DT_SINGLELINE);
        if (need.right + 16 > box.right) f.add(text, "group caption too wide", need.right + 16, box.right);
    } else if (lstrcmpiW(cls, L"ComboBox") == 0) {
        // The closed box shows its entry beside the arrow button.
        int room = box.right - GetSystemMetrics(SM_CXVSCROLL) - 6;
        auto n = SendMessageW(control, CB_GETCOUNT, 0, 0);
        if (n <= 0) f.add(L"combo box " + std::to_wstring(GetDlgCtrlID(control)), "empty");
        for (LRESULT i = 0; i < n; ++i) {
            wchar_t entry[256] = {};
            if (SendMessageW(control, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0) >= 256) continue;
            SendMessageW(control, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(entry));
            int need = measure(control, entry, 0, DT_SINGLELINE).right;
            if (need > room) f.add(entry, "list entry cut off", need, room);
        }
    }
    return TRUE;
}

// Shows the dialog for a while, after naming the X display it is on in the
// folder, so that a picture of the screen can be taken from outside
// (tools' import or xwd): Wine's own window printing leaves the controls out.
void holdForPicture(HWND dialog, const std::wstring& folder, int dpi) {
    ShowWindow(dialog, SW_SHOW);
    UpdateWindow(dialog);
    wchar_t display[64] = {};
    GetEnvironmentVariableW(L"DISPLAY", display, 64);
    testsupport::writeFile(folder + L"\\display-" + std::to_wstring(dpi) + L".txt", testsupport::toUtf8(display));
    for (ULONGLONG until = GetTickCount64() + 6000; GetTickCount64() < until;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        Sleep(20);
    }
}

// The real dialog, filled by its own procedure, checked at this process's resolution.
Findings inspectDialog(int dpi) {
    Findings f;
    HWND dialog = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(SettingsDialog::resourceId),
                                     nullptr, settingsDialogProc, reinterpret_cast<LPARAM>(&cards));
    if (!dialog) {
        f.add(L"dialog", "not created");
        return f;
    }
    // The longest card name shown.
    SendDlgItemMessageW(dialog, SettingsDialog::cardId, CB_SETCURSEL, 2, 0);
    EnumChildWindows(dialog, inspect, reinterpret_cast<LPARAM>(&f));
    RECT window{};
    GetWindowRect(dialog, &window);
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    if (window.bottom - window.top > work.bottom - work.top || window.right - window.left > work.right - work.left)
        f.add(L"dialog", "larger than the screen");
    wchar_t folder[MAX_PATH];
    DWORD n = GetEnvironmentVariableW(shotsVariable, folder, MAX_PATH);
    if (n > 0 && n < MAX_PATH) holdForPicture(dialog, folder, dpi);
    DestroyWindow(dialog);
    return f;
}

int screenDpi() {
    Tiravo::WindowDc screen(nullptr);
    return GetDeviceCaps(screen.get(), LOGPIXELSY);
}

}  // namespace

TEST(DialogFont, EveryTextOfTheSettingsDialogShowsWhole) {
    ASSERT_EQ(screenDpi(), 96);
    Findings f = inspectDialog(96);
    // Three captions and eight labels, the web server's note, the driver note, the tip and the hidden
    // message for a bad delay.
    EXPECT_EQ(f.statics, 14);
    for (const std::string& m : f.misfits) ADD_FAILURE() << m;
}

// At 144 dots per inch the system says so at a program's start: another
// process of this program measures there and reports back.
TEST(DialogFont, EveryTextShowsWholeAt144Dpi) {
    // Wine reads the user's setting, and the machine's where the user has none.
    testsupport::RegistryValue userDpi(HKEY_CURRENT_USER, L"Control Panel\\Desktop", L"LogPixels");
    testsupport::RegistryValue machineDpi(HKEY_LOCAL_MACHINE,
                                          L"System\\CurrentControlSet\\Hardware Profiles\\Current\\Software\\Fonts",
                                          L"LogPixels");
    DWORD dpi = 144;
    userDpi.setRaw(REG_DWORD, &dpi, sizeof dpi);
    machineDpi.setRaw(REG_DWORD, &dpi, sizeof dpi);
    testsupport::TempDir dir(L"dialog-dpi");
    std::wstring report = dir.file(L"report.txt");
    testsupport::EnvVar reportTo(reportVariable, report);
    testsupport::ChildProcess child(testsupport::binFile(L"prefix_tests.exe"),
                                    L"--gtest_filter=DialogFontChild.*");
    ASSERT_EQ(child.wait(60000), std::optional<DWORD>(0));
    auto text = testsupport::readFile(report);
    ASSERT_TRUE(text) << "the other process reported nothing";
    EXPECT_EQ(text->substr(0, text->find('\n')), "dpi 144");
    EXPECT_EQ(text->find("misfit"), std::string::npos) << *text;
}

TEST(DialogFontChild, Report) {
    wchar_t report[MAX_PATH];
    DWORD n = GetEnvironmentVariableW(reportVariable, report, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) GTEST_SKIP() << "run by EveryTextShowsWholeAt144Dpi";
    int dpi = screenDpi();
    Findings f = inspectDialog(dpi);
    std::string text = "dpi " + std::to_string(dpi) + "\nstatics " + std::to_string(f.statics) + "\n";
    for (const std::string& m : f.misfits) text += "misfit " + m + "\n";
    ASSERT_TRUE(testsupport::writeFile(report, text));
}
