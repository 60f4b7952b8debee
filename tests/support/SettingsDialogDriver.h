#pragma once
// Drives an open Settings dialog, of this process or of another, the way a
// user does: clicks on its controls, typed characters and keys, all posted to
// the dialog's own message loop.

#include <windows.h>

#include <string>
#include <vector>

namespace testsupport {

class SettingsDialogDriver {
public:
    static constexpr int saveId = 1000;
    static constexpr int delayEditId = 1001;
    static constexpr int startupCheckId = 1002;
    static constexpr int cancelId = 1003;
    static constexpr int delayMessageId = 1004;
    static constexpr int warningColoursId = 1010;
    static constexpr int temperatureUnitId = 1011;
    static constexpr int clockId = 1012;
    static constexpr int dateId = 1013;
    static constexpr int cardId = 1014;
    static constexpr int sensorSourceId = 1015;
    static constexpr int webServerPortId = 1016;
    static constexpr int webServerUserId = 1017;
    static constexpr int webServerPasswordId = 1018;

    explicit SettingsDialogDriver(HWND dialog) : dialog_(dialog) {}

    HWND window() const { return dialog_; }
    HWND item(int id) const { return GetDlgItem(dialog_, id); }

    void click(int id) const { PostMessageW(item(id), BM_CLICK, 0, 0); }
    // Replaces the delay field's text, as selecting all and typing does.
    void typeDelay(const std::wstring& text) const {
        HWND edit = item(delayEditId);
        PostMessageW(edit, EM_SETSEL, 0, -1);
        for (wchar_t c : text) PostMessageW(edit, WM_CHAR, c, 0);
    }
    // The control with the keyboard focus, if the dialog's thread has one.
    HWND focused() const {
        GUITHREADINFO info{};
        info.cbSize = sizeof info;
        if (!GetGUIThreadInfo(GetWindowThreadProcessId(dialog_, nullptr), &info)) return nullptr;
        return info.hwndFocus;
    }
    // A key pressed while the dialog has the keyboard focus.
    void pressKey(UINT key) const {
        HWND target = focused();
        if (!target) target = dialog_;
        PostMessageW(target, WM_KEYDOWN, key, 1);
        PostMessageW(target, WM_KEYUP, key, 0xC0000001);
    }
    // Alt and a letter, as for a label's mnemonic.
    void pressAlt(wchar_t letter) const {
        HWND target = focused();
        if (!target) target = dialog_;
        PostMessageW(target, WM_SYSCHAR, letter, 1 << 29);
    }
    // Opens a combo box's list, clicks its entry at, and the list closes, as
    // with the mouse: the selection changes and the dialog is told.
    void choose(int comboId, int at) const {
        HWND combo = item(comboId);
        PostMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
        PostMessageW(dialog_, WM_COMMAND, MAKEWPARAM(comboId, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
    }
    // What a click on the caption's close box sends.
    void clickCloseBox() const { PostMessageW(dialog_, WM_SYSCOMMAND, SC_CLOSE, 0); }

    bool checked(int id = startupCheckId) const { return SendMessageW(item(id), BM_GETCHECK, 0, 0) == BST_CHECKED; }
    // The entry a combo box shows, -1 for none.
    int selected(int comboId) const { return static_cast<int>(SendMessageW(item(comboId), CB_GETCURSEL, 0, 0)); }
    std::vector<std::wstring> entries(int comboId) const {
        std::vector<std::wstring> all;
        auto n = SendMessageW(item(comboId), CB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < n; ++i) {
            wchar_t buffer[256] = {};
            auto got = SendMessageW(item(comboId), CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0);
            if (got < 0 || got >= 256) continue;
            SendMessageW(item(comboId), CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buffer));
            all.emplace_back(buffer);
        }
        return all;
    }
    std::wstring text(int id) const {
        wchar_t buffer[512] = {};
        auto n = SendMessageW(item(id), WM_GETTEXT, 512, reinterpret_cast<LPARAM>(buffer));
        return std::wstring(buffer, static_cast<size_t>(n));
    }
    bool messageShown() const { return IsWindowVisible(item(delayMessageId)) != FALSE; }

    bool waitClosed(DWORD timeoutMs) const {
        return waitFor(timeoutMs, [&] { return !IsWindow(dialog_); });
    }
    bool waitMessageShown(DWORD timeoutMs) const {
        return waitFor(timeoutMs, [&] { return IsWindow(dialog_) && messageShown(); });
    }
    bool waitDelayText(const std::wstring& expected, DWORD timeoutMs) const {
        return waitFor(timeoutMs, [&] { return IsWindow(dialog_) && text(delayEditId) == expected; });
    }
    bool waitFocus(int id, DWORD timeoutMs) const {
        return waitFor(timeoutMs, [&] { return IsWindow(dialog_) && focused() == item(id); });
    }
    bool waitSelected(int comboId, int at, DWORD timeoutMs) const {
        return waitFor(timeoutMs, [&] { return IsWindow(dialog_) && selected(comboId) == at; });
    }
    bool waitChecked(int id, bool state, DWORD timeoutMs) const {
        return waitFor(timeoutMs, [&] { return IsWindow(dialog_) && checked(id) == state; });
    }

private:
    template <typename Condition>
    static bool waitFor(DWORD timeoutMs, Condition condition) {
        ULONGLONG deadline = GetTickCount64() + timeoutMs;
        for (;;) {
            if (condition()) return true;
            if (GetTickCount64() >= deadline) return false;
            Sleep(20);
        }
    }

    HWND dialog_;
};

}  // namespace testsupport
