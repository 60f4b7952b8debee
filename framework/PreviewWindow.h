#pragma once

#include <string>

#include <windows.h>
#include <shellapi.h>

namespace Tiravo {

// Menu command ids of the tray menu; the options page uses About and Settings.
enum MenuCommand : int {
    CommandShow = 32769,
    CommandHide = 32770,
    CommandExit = 32771,
    CommandAbout = 32772,
    CommandSettings = 32773,
};

constexpr UINT TrayCallbackMessage = WM_APP;

// The always-on-top tool window of preview mode, hidden at first, and its
// tray icon. Throws SysException when the class or window cannot be made.
HWND createPreviewWindow(HINSTANCE instance, const std::wstring& name, LPCWSTR iconResource);

// Destroys the window if it still exists (its tray icon goes with it) and
// the class, so another application object in this process can make them
// again. The quit message the destruction posts is taken back.
void destroyPreviewWindow(HWND window, HINSTANCE instance);

// The tray description size for a shell of this major version: the full
// structure from 5.0 on, the version-2 layout before.
DWORD trayDescriptionSize(DWORD shellMajorVersion);
// The tip shown for the tray icon: the name, cut to fit.
std::wstring trayTip(const std::wstring& name);

LRESULT CALLBACK previewWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace Tiravo
