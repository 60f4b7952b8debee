// Keeps a Wine prefix's background processes (services, the desktop) running
// until its input ends. Wine stops them soon after its last program ends and
// starts them again with the next one, which they then tie up: a test whose
// output pipe they inherit is not seen to end until they do.
#include <windows.h>

int main() {
    // A window, so the desktop process starts here, detached from any test.
    HWND window = CreateWindowExW(0, L"STATIC", L"prefix keeper", 0, 0, 0, 0, 0, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    char buffer[64];
    DWORD read = 0;
    while (ReadFile(input, buffer, sizeof buffer, &read, nullptr) && read > 0) {
    }
    if (window) DestroyWindow(window);
    return 0;
}
