// The SDK entry points, as the applet finds them with GetProcAddress.
// Exported by name through LcdEmulator.def.

#include "Emulator.h"

#include <new>
#include <utility>

namespace {

LcdEmu::Emulator* emulator = nullptr;

// No C++ exception may cross into the applet's C-style call.
template <typename Call>
auto guarded(decltype(std::declval<Call>()()) fallback, Call call) noexcept {
    if (!emulator) return fallback;
    try {
        return call();
    } catch (...) {
        return fallback;
    }
}

template <typename Call>
void guardedVoid(Call call) noexcept {
    if (!emulator) return;
    try {
        call();
    } catch (...) {
    }
}

}  // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) {
        emulator = new (std::nothrow) LcdEmu::Emulator;
        return emulator != nullptr;
    }
    // Only on FreeLibrary: at process exit the other threads are already
    // gone, perhaps holding our lock, and Windows reclaims everything anyway.
    if (reason == DLL_PROCESS_DETACH && !reserved) {
        delete emulator;
        emulator = nullptr;
    }
    return TRUE;
}

bool __cdecl LogiLcdInit(wchar_t* friendlyName, int lcdType) {
    return guarded(false, [&] { return emulator->init(friendlyName, lcdType); });
}

bool __cdecl LogiLcdIsConnected(int lcdType) {
    return guarded(false, [&] { return emulator->isConnected(lcdType); });
}

bool __cdecl LogiLcdIsButtonPressed(int button) {
    return guarded(false, [&] { return emulator->isButtonPressed(button); });
}

bool __cdecl LogiLcdColorSetBackground(BYTE* bitmap) {
    return guarded(false, [&] { return emulator->setBackground(bitmap); });
}

bool __cdecl LogiLcdMonoSetBackground(BYTE* bitmap) {
    return guarded(false, [&] { return emulator->setMonoBackground(bitmap); });
}

void __cdecl LogiLcdUpdate() {
    guardedVoid([] { emulator->update(); });
}

void __cdecl LogiLcdShutdown() {
    guardedVoid([] { emulator->shutdown(); });
}

}  // extern "C"
