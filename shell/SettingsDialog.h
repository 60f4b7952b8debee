#pragma once
// The modal Settings dialog (resource 101): start with Windows and the start
// delay, read from and written to the settings store.

#include <windows.h>

namespace SettingsDialog {

constexpr int resourceId = 101;
constexpr int saveId = 1000;
constexpr int delayEditId = 1001;
constexpr int startupCheckId = 1002;
constexpr int cancelId = 1003;
constexpr int delayMessageId = 1004;

}  // namespace SettingsDialog

INT_PTR CALLBACK settingsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
