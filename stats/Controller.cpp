#include "Controller.h"

namespace {

// XInput's records, declared here from their published layout.
struct GamepadState {
    DWORD packetNumber;
    WORD buttons;
    BYTE leftTrigger;
    BYTE rightTrigger;
    SHORT thumbLX;
    SHORT thumbLY;
    SHORT thumbRX;
    SHORT thumbRY;
};
static_assert(sizeof(GamepadState) == 16);

struct BatteryInformation {
    BYTE type;
    BYTE level;
};

constexpr BYTE batteryTypeDisconnected = 0;
constexpr BYTE batteryTypeWired = 1;
constexpr BYTE batteryTypeAlkaline = 2;
constexpr BYTE batteryTypeNiMH = 3;
constexpr BYTE deviceTypeGamepad = 0;

// By ordinal: XInputGetState is 2 and XInputGetBatteryInformation 7.
constexpr WORD getStateOrdinal = 2;
constexpr WORD getBatteryInformationOrdinal = 7;

}  // namespace

ControllerBattery batteryState(uint8_t batteryType, uint8_t batteryLevel) {
    if (batteryType == batteryTypeWired) return Wired;
    if (batteryType != batteryTypeAlkaline && batteryType != batteryTypeNiMH) return NoController;
    switch (batteryLevel) {
    case 0: return BatteryEmpty;
    case 1: return BatteryLow;
    case 2: return BatteryMedium;
    case 3: return BatteryFull;
    default: return NoController;
    }
}

// Only the system's copy: a DLL of the same name beside the program or in the
// current folder is never loaded.
XInputLibrary::XInputLibrary(const wchar_t* library)
    : module(LoadLibraryExW(library, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) {
    getState = Tiravo::procAddress<GetStateFn>(module, MAKEINTRESOURCEA(getStateOrdinal));
    getBatteryInformation =
        Tiravo::procAddress<GetBatteryInformationFn>(module, MAKEINTRESOURCEA(getBatteryInformationOrdinal));
}

ControllerBattery XInputLibrary::readBattery() const {
    if (!loaded()) return NoController;
    GamepadState state{};
    if (getState(0, &state) != ERROR_SUCCESS) return NoController;
    BatteryInformation battery{batteryTypeDisconnected, 0};
    if (getBatteryInformation(0, deviceTypeGamepad, &battery) != ERROR_SUCCESS)
        battery = {batteryTypeDisconnected, 0};
    return batteryState(battery.type, battery.level);
}
