#pragma once

#include "App.h"
#include "ScopedWin.h"

#include <string>

#include <windows.h>
#include <shellapi.h>

namespace Tiravo {

constexpr UINT TrayCallbackMessage = WM_APP;

// The always-on-top tool window of preview mode, hidden at first, with its
// window class and tray icon. The constructor throws SysException when the
// class or window cannot be made, and then leaves none of the three behind.
class PreviewWindow {
public:
    PreviewWindow(HINSTANCE instance, const std::wstring& name, LPCWSTR iconResource);
    // Destroys the window if it still exists (its tray icon goes with it) and
    // the class, so another application object in this process can make them
    // again. This destruction posts no quit message: the program goes on.
    ~PreviewWindow();
    PreviewWindow(const PreviewWindow&) = delete;
    PreviewWindow& operator=(const PreviewWindow&) = delete;

    // Kept after Exit destroyed the window, as the mode's mark.
    HWND handle() const { return window.get(); }
    bool exists() const { return !destroyed; }

    // The window procedure's work, for this window.
    LRESULT onMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

private:
    void addTrayIcon(const std::wstring& name);
    // Hands the icon to the shell (again, for a new taskbar).
    void showTrayIcon();
    void showTrayMenu();

    HINSTANCE instance;
    LPCWSTR iconResource;
    // The tray icon's description; WM_DESTROY removes the icon through it.
    NOTIFYICONDATAW trayIcon{};
    // Set while the program takes the window down itself (the LCD arrived, the
    // application object goes, or the constructor threw): that destruction
    // ends nothing.
    bool retiring = true;
    // Exit destroyed the window: nothing is left to destroy.
    bool destroyed = false;
    // Each part undoes itself, so a throw half-way through the constructor
    // leaves nothing behind.
    WindowClass windowClass;
    UniqueWindow window;
};

// Where the tray icon is added and removed: Shell_NotifyIconW unless a test
// puts its own shell in. Returns the one it replaces.
using TrayNotifyFn = BOOL(WINAPI*)(DWORD message, NOTIFYICONDATAW* data);
TrayNotifyFn setTrayNotify(TrayNotifyFn notify);

// The tray description size for a shell of this major version: the full
// structure from 5.0 on, the version-2 layout before.
DWORD trayDescriptionSize(DWORD shellMajorVersion);
// The tip shown for the tray icon: the name, cut to fit.
std::wstring trayTip(const std::wstring& name);

}  // namespace Tiravo
