#include "SettingsDialog.h"

#include "SettingsStore.h"
#include "TextUtil.h"

#include <string>

using namespace SettingsDialog;

namespace {

void initialise(HWND dialog) {
    bool startWithWindows = false;
    uint32_t delaySeconds = 0;
    readStartupSettings(startWithWindows, delaySeconds);
    if (startWithWindows) CheckDlgButton(dialog, startupCheckId, BST_CHECKED);
    if (delaySeconds != 0) SetDlgItemTextW(dialog, delayEditId, std::to_wstring(delaySeconds).c_str());
}

void save(HWND dialog) {
    // Only the first three characters count: the delay is at most 999.
    wchar_t buffer[4] = {};
    int got = GetDlgItemTextW(dialog, delayEditId, buffer, 4);
    std::wstring text(buffer, static_cast<size_t>(got > 0 ? got : 0));
    if (!text.empty() && !Tiravo::isNumber(text, false)) {
        ShowWindow(GetDlgItem(dialog, delayMessageId), SW_SHOW);
        return;
    }
    bool startWithWindows = IsDlgButtonChecked(dialog, startupCheckId) != BST_UNCHECKED;
    uint32_t delaySeconds = text.empty() ? 0 : static_cast<uint32_t>(std::stoul(text));
    writeStartupSettings(startWithWindows, delaySeconds);
    EndDialog(dialog, 0);
}

}  // namespace

INT_PTR CALLBACK settingsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        initialise(dialog);
        // Focus on the first setting, not on the Save button, where Enter would save.
        SetFocus(GetDlgItem(dialog, startupCheckId));
        return FALSE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case saveId:
            save(dialog);
            return TRUE;
        case cancelId:
        case IDCANCEL:  // Escape and the close box
            EndDialog(dialog, 0);
            return TRUE;
        default:
            break;
        }
        break;
    default:
        break;
    }
    // The dialog manager handles the rest; it ends the dialog only through
    // the commands above.
    return FALSE;
}
