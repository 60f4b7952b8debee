// Stand-in for XInput 1.4: the two entry points the collector uses, at their
// ordinals, answering as the test configured.
#include <windows.h>

namespace {

int connectedSlot = -1;  // -1: no controller anywhere
DWORD batteryResult = ERROR_SUCCESS;
BYTE batteryType = 0;
BYTE batteryLevel = 0;
LONG stateCalls = 0;
LONG otherSlotCalls = 0;

}  // namespace

extern "C" {

DWORD WINAPI XInputGetState(DWORD user, void* state) {
    InterlockedIncrement(&stateCalls);
    if (user != 0) InterlockedIncrement(&otherSlotCalls);
    if (static_cast<int>(user) != connectedSlot) return ERROR_DEVICE_NOT_CONNECTED;
    auto* bytes = static_cast<BYTE*>(state);
    for (int i = 0; i < 16; ++i) bytes[i] = 0;
    bytes[0] = 1;  // packet number
    return ERROR_SUCCESS;
}

DWORD WINAPI XInputGetBatteryInformation(DWORD user, BYTE deviceType, BYTE* information) {
    if (static_cast<int>(user) != connectedSlot || deviceType != 0) return ERROR_DEVICE_NOT_CONNECTED;
    if (batteryResult != ERROR_SUCCESS) return batteryResult;
    information[0] = batteryType;
    information[1] = batteryLevel;
    return ERROR_SUCCESS;
}

void WINAPI StandinConfigure(int slot, DWORD result, BYTE type, BYTE level) {
    connectedSlot = slot;
    batteryResult = result;
    batteryType = type;
    batteryLevel = level;
    stateCalls = 0;
    otherSlotCalls = 0;
}

// Calls of XInputGetState since the last configuration, and those for a slot other than 0.
void WINAPI StandinStateCalls(LONG* all, LONG* otherSlots) {
    *all = stateCalls;
    *otherSlots = otherSlotCalls;
}
}
