#pragma once
// The tray's shell as the tests see it: every call the preview window makes
// to add or remove its icon, and the icons it would show now.

#include "PreviewWindow.h"
#include "SysException.h"

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <windows.h>

// What reached the shell: each call with the description it was given.
struct ShellCall {
    DWORD message;
    DWORD size;
    HWND window;
    UINT id;
    UINT flags;
    UINT callbackMessage;
    bool hasIcon;
    std::wstring tip;
};

// The shell of the tray tests: records every call, keeps the set of icons
// it shows, refuses an icon it shows already, and on request fails after
// taking an icon (as if what follows the icon had thrown) or has no taskbar
// yet (refuses every icon, as early at log-on).
class FakeShell {
public:
    FakeShell() {
        calls.clear();
        shown.clear();
        throwAfterAdd = false;
        noTaskbar = false;
        onCall = nullptr;
        previous = Tiravo::setTrayNotify(notify);
    }
    ~FakeShell() { Tiravo::setTrayNotify(previous); }
    FakeShell(const FakeShell&) = delete;
    FakeShell& operator=(const FakeShell&) = delete;

    static inline std::vector<ShellCall> calls;
    static inline std::vector<std::pair<HWND, UINT>> shown;
    static inline bool throwAfterAdd = false;
    static inline bool noTaskbar = false;
    // Called with each message before it is handled.
    static inline std::function<void(DWORD)> onCall;

    // Explorer restarted: the new taskbar shows none of the old icons.
    static void restartTaskbar() { shown.clear(); }

private:
    static BOOL WINAPI notify(DWORD message, NOTIFYICONDATAW* data) {
        if (onCall) onCall(message);
        calls.push_back({message, data->cbSize, data->hWnd, data->uID, data->uFlags, data->uCallbackMessage,
                         data->hIcon != nullptr, data->szTip});
        std::pair<HWND, UINT> icon{data->hWnd, data->uID};
        bool known = std::find(shown.begin(), shown.end(), icon) != shown.end();
        if (noTaskbar) return FALSE;
        if (message == NIM_ADD) {
            if (known) return FALSE;
            shown.push_back(icon);
        }
        if (message == NIM_MODIFY && !known) return FALSE;
        if (message == NIM_DELETE) std::erase(shown, icon);
        if (message == NIM_ADD && throwAfterAdd) throw Tiravo::SysException(L"after the icon", L"Test");
        return TRUE;
    }
    Tiravo::TrayNotifyFn previous;
};
