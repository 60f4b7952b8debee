// LCD SDK stand-ins that lack entry points, built twice: without LogiLcdInit,
// and with LogiLcdInit alone (which accepts).
#include <windows.h>

extern "C" {

#ifdef LCD_HAS_INIT
__declspec(dllexport) bool LogiLcdInit(wchar_t*, int) { return true; }
#endif

#ifdef LCD_HAS_REST
__declspec(dllexport) bool LogiLcdIsConnected(int) { return true; }
__declspec(dllexport) bool LogiLcdIsButtonPressed(int) { return true; }
__declspec(dllexport) bool LogiLcdColorSetBackground(BYTE*) { return true; }
__declspec(dllexport) void LogiLcdUpdate() {}
__declspec(dllexport) void LogiLcdShutdown() {}
#endif
}
