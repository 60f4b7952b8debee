#include "Entry.h"

#include "App.h"
#include "Clock.h"
#include "ScopedWin.h"
#include "StartDelay.h"
#include "SysException.h"

#include <exception>

int runEntry(HINSTANCE instance, const std::wstring& commandLine, const AppFactory& makeApp,
             const wchar_t* mutexName) {
    // The mutex's existence is the lock; it is never waited on.
    SetLastError(ERROR_SUCCESS);
    Tiravo::UniqueHandle mutex(CreateMutexW(nullptr, FALSE, mutexName));
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        MessageBoxW(nullptr, L"Pendravine is already running!", L"Pendravine Error", errorBoxStyle);
        return 1;
    }

    // The mutex already exists while we wait, so a second start is refused.
    if (int64_t delay = startDelayMs(commandLine); delay > 0) Tiravo::clock().sleepMs(delay);

    int exitCode = 0;
    std::unique_ptr<Tiravo::App> app;
    try {
        app = makeApp(instance);
        app->run();
    } catch (const Tiravo::SysException& e) {
        std::wstring caption = L"Pendravine - " + e.title;
        MessageBoxW(nullptr, e.message.c_str(), caption.c_str(), errorBoxStyle);
        exitCode = 1;
    } catch (const std::exception& e) {
        MessageBoxA(nullptr, e.what(), "Pendravine - Fatal Error", errorBoxStyle);
        exitCode = 1;
    }
    app.reset();
    return exitCode;
}

