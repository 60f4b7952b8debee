// Keeps a Wine prefix's background processes (services, the desktop) running
// until its input ends. Wine stops them soon after its last program ends and
// starts them again with the next one, which they then tie up: a test whose
// output pipe they inherit is not seen to end until they do.
//   PrefixKeeper [READY-FILE]
// READY-FILE is written once the prefix's desktop is up: the scripts hand a
// prefix to tests only then, so that no test opens its first window itself
// (Wine starts the desktop from the program that asks first, and that
// program's handles stay with the desktop). What fails before then is said
// on the error output, which the scripts keep in the prefix's log.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>

#include "ScopedWin.h"

namespace {

// True once the desktop window exists and belongs to another process (Wine's
// desktop program), within about 30 s.
bool waitForDesktop() {
    for (int i = 0; i < 600; ++i) {
        DWORD owner = 0;
        HWND desktop = GetDesktopWindow();
        if (desktop) GetWindowThreadProcessId(desktop, &owner);
        if (owner != 0 && owner != GetCurrentProcessId()) return true;
        Sleep(50);
    }
    return false;
}

// The exit status of a keeper that gives up before READY-FILE.
int failure(const char* what) {
    std::fprintf(stderr, "PrefixKeeper: %s (error %lu)\n", what, GetLastError());
    std::fflush(stderr);
    return 1;
}

bool writeReady(const wchar_t* path) {
    Tiravo::UniqueFileHandle file(
        CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    return file && WriteFile(file.get(), "ready\n", 6, &written, nullptr) && written == 6;
}

void freeArguments(LPWSTR* argv) { LocalFree(argv); }
using Arguments = Tiravo::UniqueResource<Tiravo::NullIsEmpty<LPWSTR*, freeArguments>>;

}  // namespace

int main() {
    // A window, so the desktop process starts here, detached from any test.
    Tiravo::UniqueWindow window(CreateWindowExW(0, L"STATIC", L"prefix keeper", 0, 0, 0, 0, 0, nullptr, nullptr,
                                                GetModuleHandleW(nullptr), nullptr));
    int argc = 0;
    Arguments argv(CommandLineToArgvW(GetCommandLineW(), &argc));
    if (argv && argc > 1) {
        // Nothing to keep without a desktop.
        if (!window) return failure("no window");
        if (!waitForDesktop()) return failure("no desktop of another process within 30 s");
        if (!writeReady(argv.get()[1])) return failure("could not write the ready file");
    }
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    char buffer[64];
    DWORD read = 0;
    while (ReadFile(input, buffer, sizeof buffer, &read, nullptr) && read > 0) {
    }
    return 0;
}
