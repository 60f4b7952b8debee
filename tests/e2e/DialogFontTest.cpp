// The prefix's dialog font (tools/env.sh): every label of the Settings
// dialog shows its whole text, as it does on Windows.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

INT_PTR CALLBACK quietDialog(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

struct Label {
    std::wstring text;
    RECT box;   // client area
    RECT need;  // what the text takes, broken into lines as the control breaks it
};

BOOL CALLBACK collectLabel(HWND control, LPARAM param) {
    wchar_t cls[32];
    GetClassNameW(control, cls, 32);
    if (lstrcmpiW(cls, L"Static") != 0) return TRUE;
    Label label;
    wchar_t text[512];
    GetWindowTextW(control, text, 512);
    label.text = text;
    GetClientRect(control, &label.box);
    label.need = {0, 0, label.box.right, 0};
    Tiravo::WindowDc dc(control);
    HGDIOBJ old = SelectObject(dc.get(), reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
    DrawTextW(dc.get(), text, -1, &label.need, DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX);
    SelectObject(dc.get(), old);
    reinterpret_cast<std::vector<Label>*>(param)->push_back(label);
    return TRUE;
}

}  // namespace

TEST(DialogFont, EveryLabelOfTheSettingsDialogShowsItsWholeText) {
    HWND dialog = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(101), nullptr, quietDialog, 0);
    ASSERT_NE(dialog, nullptr);
    std::vector<Label> labels;
    EnumChildWindows(dialog, collectLabel, reinterpret_cast<LPARAM>(&labels));
    // Three captions, the driver note and the hidden message for a bad delay.
    EXPECT_EQ(labels.size(), 5u);
    for (const Label& l : labels) {
        EXPECT_LE(l.need.right, l.box.right) << testsupport::toUtf8(l.text);
        EXPECT_LE(l.need.bottom, l.box.bottom) << testsupport::toUtf8(l.text) << ": a line is cut off";
    }
    DestroyWindow(dialog);
}
