#include "LcdDevice.h"

#include "ScopedWin.h"

#include <string>

namespace Tiravo {
namespace {

constexpr wchar_t sdkKey[] =
    L"SOFTWARE\\Classes\\CLSID\\{D0E790A5-01A7-49AE-AE0B-E986BDD0C21B}\\ServerBinary";
constexpr int monoLcd = 1;
constexpr int colourLcd = 2;

// The SDK library path from the registry; empty when the key or value is
// missing or not text.
std::wstring sdkLibraryPath() {
    UniqueKey key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, sdkKey, 0, KEY_READ, key.put()) != ERROR_SUCCESS) return {};
    // 520 bytes of value, plus room for a terminator the value may lack.
    wchar_t buffer[261] = {};
    DWORD type = 0;
    DWORD size = 520;
    if (RegQueryValueExW(key.get(), nullptr, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) !=
        ERROR_SUCCESS)
        return {};
    if (type != REG_SZ && type != REG_EXPAND_SZ) return {};
    buffer[size / sizeof(wchar_t)] = L'\0';
    return buffer;
}

}  // namespace

const int LcdDevice::buttonCodes[ButtonCount] = {0x1000, 0x0200, 0x2000, 0x0100, 0x4000, 0x0400, 0x0800};
const int LcdDevice::monoButtonCodes[MonoButtonCount] = {0x0001, 0x0002, 0x0004, 0x0008};

bool LcdDevice::init() {
    std::wstring path = sdkLibraryPath();
    if (path.empty()) return false;
    // The library stays loaded until the process ends: the SDK may keep
    // threads of its own running after shutdown. A library loaded by an
    // earlier try is taken as it is, so tries add no module reference.
    HMODULE library = GetModuleHandleW(path.c_str());
    if (!library) library = LoadLibraryW(path.c_str());
    if (!library) return false;
    lcdInit = procAddress<InitFn>(library, "LogiLcdInit");
    if (!lcdInit) return false;
    lcdIsConnected = procAddress<IsConnectedFn>(library, "LogiLcdIsConnected");
    lcdIsButtonPressed = procAddress<IsButtonPressedFn>(library, "LogiLcdIsButtonPressed");
    lcdSetBackground = procAddress<SetBackgroundFn>(library, "LogiLcdColorSetBackground");
    lcdMonoSetBackground = procAddress<SetBackgroundFn>(library, "LogiLcdMonoSetBackground");
    lcdUpdate = procAddress<VoidFn>(library, "LogiLcdUpdate");
    lcdShutdown = procAddress<VoidFn>(library, "LogiLcdShutdown");

    wchar_t name[] = L"Pendravine";
    // One session serves a keyboard of either kind, or one of each.
    open = lcdInit(name, monoLcd | colourLcd);
    return open;
}

template <class Buttons, int Count>
void LcdDevice::pollInto(Buttons& buttons, const int (&codes)[Count]) {
    for (int i = 0; i < Count; ++i) {
        bool down = lcdIsButtonPressed && lcdIsButtonPressed(codes[i]);
        buttons.set(i, down && !buttons.held(i), down);
    }
}

void LcdDevice::poll() { pollInto(state, buttonCodes); }

void LcdDevice::pollMono() { pollInto(monoState, monoButtonCodes); }

bool LcdDevice::sdkReportsConnected() { return !lcdIsConnected || lcdIsConnected(colourLcd); }

bool LcdDevice::sdkReportsMono() { return lcdIsConnected && lcdMonoSetBackground && lcdIsConnected(monoLcd); }

void LcdDevice::carryHeld(const ButtonState& earlier) {
    state = earlier;
    state.clearPressed();
}

void LcdDevice::carryHeldMono(const MonoButtons& earlier) {
    monoState = earlier;
    monoState.clearPressed();
}

bool LcdDevice::setBackground(std::unique_ptr<BYTE[]> pixels) {
    return !lcdSetBackground || lcdSetBackground(pixels.get());
}

bool LcdDevice::setBackground(const BYTE* pixels) {
    return !lcdSetBackground || lcdSetBackground(const_cast<BYTE*>(pixels));
}

bool LcdDevice::setMonoBackground(const BYTE* pixels) {
    return !lcdMonoSetBackground || lcdMonoSetBackground(const_cast<BYTE*>(pixels));
}

void LcdDevice::update() {
    if (lcdUpdate) lcdUpdate();
}

void LcdDevice::shutdown() {
    if (open && lcdShutdown) lcdShutdown();
    open = false;
}

}  // namespace Tiravo
