#pragma once

#include "LcdLink.h"
#include "ScopedWin.h"

#include <windows.h>

#include <utility>

namespace Tiravo {

// The console display state: Windows sends it at registration and at every
// change. 0 off, 1 on, 2 dimmed.
extern const GUID consoleDisplayState;

// How the events window asks Windows to tell it things, and says what it
// cannot hear: the real calls unless a test puts its own in.
// registerSuspendResume is null where the system lacks it (before Windows 8).
struct SystemNotifications {
    HPOWERNOTIFY(WINAPI* registerPowerSetting)(HANDLE recipient, LPCGUID setting, DWORD flags);
    BOOL(WINAPI* unregisterPowerSetting)(HPOWERNOTIFY notification);
    HPOWERNOTIFY(WINAPI* registerSuspendResume)(HANDLE recipient, DWORD flags);
    BOOL(WINAPI* unregisterSuspendResume)(HPOWERNOTIFY notification);
    BOOL(WINAPI* registerSession)(HWND window, DWORD flags);
    BOOL(WINAPI* unregisterSession)(HWND window);
    // The session at the console (WTSGetActiveConsoleSessionId).
    DWORD(WINAPI* consoleSession)();
    // The debugger's log (OutputDebugStringW).
    void(WINAPI* log)(LPCWSTR line);
};
// The system's own calls.
SystemNotifications systemNotifications();
// Installs calls for the events windows made from now on; returns the previous.
SystemNotifications setSystemNotifications(const SystemNotifications& calls);

// A registration with Windows, undone when this goes.
template <typename Handle>
class Registration {
public:
    using Undo = BOOL(WINAPI*)(Handle);
    Registration() = default;
    Registration(Handle handle, Undo undo) : handle(handle), undo(undo) {}
    ~Registration() { reset(); }
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;
    Registration& operator=(Registration&& other) noexcept {
        if (this != &other) {
            reset();
            handle = std::exchange(other.handle, nullptr);
            undo = other.undo;
        }
        return *this;
    }
    void reset() {
        if (handle && undo) undo(std::exchange(handle, nullptr));
    }

private:
    Handle handle = nullptr;
    Undo undo = nullptr;
};

// A hidden top-level window (no taskbar button) that hears what Windows
// tells programs: suspend and resume, the displays going off and on, and the
// session leaving the console or coming back. It exists in both modes; the
// frame loop takes what it heard.
class SystemEvents {
public:
    // Without the window (it could not be made) nothing is heard, and the
    // program goes on as before.
    explicit SystemEvents(HINSTANCE instance);
    ~SystemEvents();
    SystemEvents(const SystemEvents&) = delete;
    SystemEvents& operator=(const SystemEvents&) = delete;

    // Session notifications are refused before the session services are up
    // (early at log-on): tried again this often until they are given, and
    // said once in the log when still refused after sessionNoticeMs.
    static constexpr int64_t sessionRetryMs = 2000;
    static constexpr int64_t sessionNoticeMs = 60'000;

    HWND handle() const { return window.get(); }

    // Between frames: tries again what Windows refused.
    void follow(int64_t nowMs);

    // Whether a resume asked for the LCD anew since this was last asked.
    bool takeResume() { return std::exchange(resumePending, false); }
    bool displaysOn() const { return displays; }
    // Whether this session is the console's active one (fast user switching
    // moves the console to another).
    bool sessionActive() const { return session; }
    // The pages rest as they do with the displays off.
    bool rest() const { return !displays || !session; }

    // From the window procedure.
    LRESULT onPowerBroadcast(WPARAM event, LPARAM data);
    void onSessionChange(WPARAM event, LPARAM sessionId);

    static constexpr wchar_t windowClassName[] = L"TiravoEvents";

private:
    void registerSession(int64_t nowMs);

    SystemNotifications calls;
    ResumeLatch latch;
    bool resumePending = false;
    bool displays = true;
    bool session = true;
    DWORD ourSession = 0;
    // While the session registration is refused: since when, the last try,
    // and whether the log has been told.
    bool sessionRefused = false;
    int64_t sessionRefusedSinceMs = 0;
    int64_t sessionTriedMs = 0;
    bool sessionRefusalSaid = false;
    WindowClass windowClass;
    UniqueWindow window;
    // Declared after the window they name, so they go before it.
    Registration<HPOWERNOTIFY> displayNotification;
    Registration<HPOWERNOTIFY> suspendResumeNotification;
    Registration<HWND> sessionNotification;
};

// Whether a console display state leaves the displays on: dimmed counts as on.
inline bool displaysOnIn(DWORD state) { return state != 0; }

// Whether this session is the console's after a session change about it
// (WM_WTSSESSION_CHANGE's wParam); other changes leave it as it was.
bool consoleSessionAfter(WPARAM event, bool before);

// Whether a session is the console's active one, by the console's answer;
// no session at the console (a switch under way) leaves it as it was.
bool sessionIsConsoles(DWORD ours, DWORD console, bool before);

}  // namespace Tiravo
