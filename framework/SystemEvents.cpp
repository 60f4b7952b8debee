#include "SystemEvents.h"

namespace Tiravo {

// {6FE69556-704A-47A0-8F24-C28D936FDA47}
const GUID consoleDisplayState = {0x6fe69556, 0x704a, 0x47a0, {0x8f, 0x24, 0xc2, 0x8d, 0x93, 0x6f, 0xda, 0x47}};

namespace {

LRESULT CALLBACK eventsWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    } else if (message == WM_POWERBROADCAST) {
        if (auto* events = reinterpret_cast<SystemEvents*>(GetWindowLongPtrW(window, GWLP_USERDATA)))
            return events->onPowerBroadcast(wParam, lParam);
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

SystemEvents::ClassRegistration::ClassRegistration(HINSTANCE instance) : instance(instance) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = eventsWindowProc;
    wc.hInstance = instance;
    wc.lpszClassName = windowClassName;
    registered = RegisterClassExW(&wc) != 0;
}

SystemEvents::ClassRegistration::~ClassRegistration() {
    if (registered) UnregisterClassW(windowClassName, instance);
}

SystemEvents::SystemEvents(HINSTANCE instance) : windowClass(instance) {
    if (!windowClass.ok()) return;
    // Top-level, since message-only windows hear no broadcasts; a tool window
    // never shown, so no taskbar button either.
    window.reset(CreateWindowExW(WS_EX_TOOLWINDOW, windowClassName, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                 instance, this));
    if (window)
        displayNotification.reset(
            RegisterPowerSettingNotification(window.get(), &consoleDisplayState, DEVICE_NOTIFY_WINDOW_HANDLE));
}

SystemEvents::~SystemEvents() {
    // The notification before the window it names, and nothing after this
    // may reach the object through the window.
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
        if (latch.resumed()) resumePending = true;
        break;
    case PBT_POWERSETTINGCHANGE: {
        const auto* setting = reinterpret_cast<const POWERBROADCAST_SETTING*>(data);
        if (setting && IsEqualGUID(setting->PowerSetting, consoleDisplayState) &&
            setting->DataLength >= sizeof(DWORD)) {
            DWORD state = 0;
            memcpy(&state, setting->Data, sizeof state);
            displays = displaysOnIn(state);
        }
        break;
    }
    default:
        break;
    }
    return TRUE;
}

}  // namespace Tiravo
