#pragma once
// The modal Settings dialog (resource 101): start with Windows and the start
// delay (the settings store's Run value), and the figures' preferences (the
// preferences store). Save writes both and closes, or says what it could not
// write and stays open; nothing else writes.

#include "SensorCards.h"

#include <windows.h>

#include <vector>

namespace SettingsDialog {

constexpr int resourceId = 101;
constexpr int saveId = 1000;
constexpr int delayEditId = 1001;
constexpr int startupCheckId = 1002;
constexpr int cancelId = 1003;
constexpr int delayMessageId = 1004;
constexpr int warningColoursId = 1010;
constexpr int temperatureUnitId = 1011;  // in TemperatureUnit's order
constexpr int clockId = 1012;            // 12-hour, 24-hour
constexpr int dateId = 1013;             // English, the user's language
constexpr int cardId = 1014;             // Automatic, then the cards given
constexpr int sensorSourceId = 1015;     // Automatic, then the table of sources (sourceTable())
constexpr int webServerPortId = 1016;    // LibreHardwareMonitor's web server
constexpr int webServerUserId = 1017;
constexpr int webServerPasswordId = 1018;
// The message box of a Save that could not write everything.
constexpr const wchar_t* saveFailedCaption = L"Settings not saved";

// What the dialog offers beyond the stores; its address is the dialog's
// initialisation value (0: no card beside Automatic). The caller lists the
// cards, so the dialog loads no vendor library of its own.
struct Input {
    std::vector<CardChoice> cards;
};

}  // namespace SettingsDialog

INT_PTR CALLBACK settingsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
