#pragma once

#include "App.h"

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
    ~PreviewWindow() = default;
    PreviewWindow(const PreviewWindow&) = delete;
    PreviewWindow& operator=(const PreviewWindow&) = delete;

    HWND handle() const { return window.get(); }

private:
    // Each part undoes itself, so a throw half-way through the constructor
    // leaves nothing behind.
    class ClassRegistration {
    public:
        explicit ClassRegistration(HINSTANCE instance, LPCWSTR iconResource);
        ~ClassRegistration();
        ClassRegistration(const ClassRegistration&) = delete;
        ClassRegistration& operator=(const ClassRegistration&) = delete;

    private:
        HINSTANCE instance;
    };
    class Window {
    public:
        explicit Window(HWND window) : window(window) {}
        ~Window();
        Window(const Window&) = delete;
        Window& operator=(const Window&) = delete;
        HWND get() const { return window; }

    private:
        HWND window;
    };

    ClassRegistration windowClass;
    Window window;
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

LRESULT CALLBACK previewWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace Tiravo
