#include "SystemEvents.h"

#include "Clock.h"

#include <wtsapi32.h>

#include <cstring>
#include <string>

namespace Tiravo {

// {6FE69556-704A-47A0-8F24-C28D936FDA47}
const GUID consoleDisplayState = {0x6fe69556, 0x704a, 0x47a0, {0x8f, 0x24, 0xc2, 0x8d, 0x93, 0x6f, 0xda, 0x47}};

namespace {

// Windows 8 and later; resolved at run time so the program starts on older ones.
SystemNotifications withSuspendResume(SystemNotifications calls) {
    HMODULE user = GetModuleHandleW(L"user32.dll");
    calls.registerSuspendResume =
        procAddress<decltype(calls.registerSuspendResume)>(user, "RegisterSuspendResumeNotification");
    calls.unregisterSuspendResume =
        procAddress<decltype(calls.unregisterSuspendResume)>(user, "UnregisterSuspendResumeNotification");
    if (!calls.unregisterSuspendResume) calls.registerSuspendResume = nullptr;
    return calls;
}

SystemNotifications installed = systemNotifications();

LRESULT CALLBACK eventsWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    } else if (message == WM_POWERBROADCAST || message == WM_WTSSESSION_CHANGE) {
        auto* events = reinterpret_cast<SystemEvents*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (events && message == WM_POWERBROADCAST) return events->onPowerBroadcast(wParam, lParam);
        if (events) {
            events->onSessionChange(wParam, lParam);
            return 0;
        }
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

WNDCLASSEXW eventsClass(HINSTANCE instance) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = eventsWindowProc;
    wc.hInstance = instance;
    wc.lpszClassName = SystemEvents::windowClassName;
    return wc;
}

}  // namespace

SystemNotifications systemNotifications() {
    return withSuspendResume({RegisterPowerSettingNotification, UnregisterPowerSettingNotification, nullptr, nullptr,
                              WTSRegisterSessionNotification, WTSUnRegisterSessionNotification,
                              WTSGetActiveConsoleSessionId, OutputDebugStringW});
}

SystemNotifications setSystemNotifications(const SystemNotifications& calls) {
    return std::exchange(installed, calls);
}

bool consoleSessionAfter(WPARAM event, bool before) {
    switch (event) {
    case WTS_CONSOLE_CONNECT:
        return true;
    case WTS_CONSOLE_DISCONNECT:
    case WTS_REMOTE_CONNECT:
        return false;
    default:
        return before;
    }
}

bool sessionIsConsoles(DWORD ours, DWORD console, bool before) {
    if (console == 0xFFFFFFFF) return before;
    return ours == console;
}

SystemEvents::SystemEvents(HINSTANCE instance) : calls(installed), windowClass(eventsClass(instance)) {
    if (ProcessIdToSessionId(GetCurrentProcessId(), &ourSession))
        session = sessionIsConsoles(ourSession, calls.consoleSession(), true);
    if (!windowClass.ok()) return;
    // Top-level, since message-only windows hear no broadcasts; a tool window
    // never shown, so no taskbar button either.
    window.reset(CreateWindowExW(WS_EX_TOOLWINDOW, windowClassName, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                 instance, this));
    if (!window) return;
    displayNotification = {
        calls.registerPowerSetting(window.get(), &consoleDisplayState, DEVICE_NOTIFY_WINDOW_HANDLE),
        calls.unregisterPowerSetting};
    // Where the broadcasts of suspend and resume do not reach a desktop
    // program by themselves (Modern Standby), this asks for them.
    if (calls.registerSuspendResume)
        suspendResumeNotification = {calls.registerSuspendResume(window.get(), DEVICE_NOTIFY_WINDOW_HANDLE),
                                     calls.unregisterSuspendResume};
    registerSession(clock().nowMs());
}

void SystemEvents::registerSession(int64_t nowMs) {
    sessionTriedMs = nowMs;
    if (!calls.registerSession(window.get(), NOTIFY_FOR_THIS_SESSION)) {
        DWORD error = GetLastError();
        if (!sessionRefused) sessionRefusedSinceMs = nowMs;
        sessionRefused = true;
        if (!sessionRefusalSaid && intervalPassed(nowMs, sessionRefusedSinceMs, sessionNoticeMs)) {
            sessionRefusalSaid = true;
            std::wstring line = L"Tiravo: Windows still refuses session notifications (error " +
                                std::to_wstring(error) + L"); a switch of user goes unnoticed until it gives them.\n";
            calls.log(line.c_str());
        }
        return;
    }
    sessionNotification = {window.get(), calls.unregisterSession};
    if (sessionRefused) {
        // What changed before is not told: ask the console as at the start.
        sessionRefused = false;
        session = sessionIsConsoles(ourSession, calls.consoleSession(), session);
    }
}

void SystemEvents::follow(int64_t nowMs) {
    if (sessionRefused && intervalPassed(nowMs, sessionTriedMs, sessionRetryMs)) registerSession(nowMs);
}

SystemEvents::~SystemEvents() {
    // The notifications before the window they name, and nothing after this
    // may reach the object through the window.
    sessionNotification.reset();
    suspendResumeNotification.reset();
    displayNotification.reset();
    if (window) SetWindowLongPtrW(window.get(), GWLP_USERDATA, 0);
    window.reset();
}

LRESULT SystemEvents::onPowerBroadcast(WPARAM event, LPARAM data) {
    switch (event) {
    case PBT_APMSUSPEND:
        latch.suspending();
        break;
    case PBT_APMRESUMEAUTOMATIC:
    case PBT_APMRESUMESUSPEND:
        if (latch.resumed(event == PBT_APMRESUMEAUTOMATIC, clock().nowMs())) resumePending = true;
        break;
    case PBT_POWERSETTINGCHANGE: {
        const auto* setting = reinterpret_cast<const POWERBROADCAST_SETTING*>(data);
        if (setting && IsEqualGUID(setting->PowerSetting, consoleDisplayState) &&
            setting->DataLength >= sizeof(DWORD)) {
            DWORD state = 0;
            std::memcpy(&state, setting->Data, sizeof state);
            displays = displaysOnIn(state);
        }
        break;
    }
    default:
        break;
    }
    return TRUE;
}

void SystemEvents::onSessionChange(WPARAM event, LPARAM sessionId) {
    // Only what concerns this session.
    if (static_cast<DWORD>(sessionId) != ourSession) return;
    session = consoleSessionAfter(event, session);
}

}  // namespace Tiravo
