#pragma once

#include "SystemStats.h"

#include "ScopedWin.h"

#include <windows.h>

#include <cstdint>

// Battery type and level as XInput reports them, turned into the page's state.
ControllerBattery batteryState(uint8_t batteryType, uint8_t batteryLevel);

// XInput 1.4 from the system folder, loaded at run time so that a system
// without it has simply no controller. The library name is a parameter for
// tests only (a full path loads that file).
class XInputLibrary {
public:
    explicit XInputLibrary(const wchar_t* library = L"XINPUT1_4.dll");
    XInputLibrary(const XInputLibrary&) = delete;
    XInputLibrary& operator=(const XInputLibrary&) = delete;

    bool loaded() const { return getState && getBatteryInformation; }
    // State of the controller in slot 0.
    ControllerBattery readBattery() const;

private:
    using GetStateFn = DWORD(WINAPI*)(DWORD user, void* state);
    using GetBatteryInformationFn = DWORD(WINAPI*)(DWORD user, BYTE deviceType, void* information);

    // Never freed: XInput keeps a thread of its own (Wine's watches the
    // devices), which would run on in unmapped code after FreeLibrary.
    HMODULE module = nullptr;
    GetStateFn getState = nullptr;
    GetBatteryInformationFn getBatteryInformation = nullptr;
};
