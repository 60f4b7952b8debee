#include "PreviewWindow.h"

#include "App.h"
#include "Canvas.h"
#include "ScopedWin.h"
#include "SysException.h"

#include <dwmapi.h>
#include <shlwapi.h>

#include <utility>

namespace Tiravo {
namespace {

constexpr wchar_t windowClassName[] = L"TiravoWindow";

// One tray icon per process; WM_DESTROY removes it through this description.
NOTIFYICONDATAW trayIcon;

TrayNotifyFn trayNotify = Shell_NotifyIconW;

// Where the icon comes from, to add it again when the taskbar is new.
HINSTANCE trayInstance = nullptr;
LPCWSTR trayIconResource = nullptr;

// Explorer broadcasts this when it (re)creates the taskbar: at log-on after
// programs that started first, and after it restarted.
UINT taskbarCreatedMessage() {
    static const UINT message = RegisterWindowMessageW(L"TaskbarCreated");
    return message;
}

// Set while the program takes the window down itself (the LCD arrived, or the
// application object goes): that destruction ends nothing.
bool retiring = false;

DWORD shellMajorVersion() {
    UniqueModule shell(LoadLibraryW(L"Shell32.dll"));
    if (!shell) return 0;
    auto getVersion = procAddress<DLLGETVERSIONPROC>(shell.get(), "DllGetVersion");
    if (!getVersion) return 0;
    DLLVERSIONINFO info{};
    info.cbSize = sizeof info;
    if (FAILED(getVersion(&info))) return 0;
    return info.dwMajorVersion;
}

// Hands the icon to the shell. A taskbar that is not there yet (early at
// log-on) refuses it; the program goes on and adds it when the taskbar comes.
void showTrayIcon() {
    trayIcon.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    // The shell keeps its own copy of the icon.
    UniqueIcon icon(static_cast<HICON>(LoadImageW(trayInstance, trayIconResource, IMAGE_ICON,
                                                  GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON),
                                                  LR_DEFAULTCOLOR)));
    trayIcon.hIcon = icon.get();
    // A taskbar that kept the icon (a broadcast without a restart) refuses it
    // as a duplicate: then it is brought up to date instead.
    if (!trayNotify(NIM_ADD, &trayIcon)) trayNotify(NIM_MODIFY, &trayIcon);
    trayIcon.hIcon = nullptr;
}

void addTrayIcon(HWND window, HINSTANCE instance, const std::wstring& name, LPCWSTR iconResource) {
    ZeroMemory(&trayIcon, sizeof trayIcon);
    trayIcon.cbSize = trayDescriptionSize(shellMajorVersion());
    trayIcon.hWnd = window;
    trayIcon.uID = 1;
    trayIcon.uCallbackMessage = TrayCallbackMessage;
    std::wstring tip = trayTip(name);
    wcsncpy(trayIcon.szTip, tip.c_str(), std::size(trayIcon.szTip) - 1);
    trayInstance = instance;
    trayIconResource = iconResource;
    // Explorer runs without elevation; an elevated program would not hear it.
    ChangeWindowMessageFilterEx(window, taskbarCreatedMessage(), MSGFLT_ALLOW, nullptr);
    showTrayIcon();
}

void showTrayMenu(HWND window) {
    POINT cursor;
    GetCursorPos(&cursor);
    UniqueMenu menu(CreatePopupMenu());
    if (!menu) return;
    if (IsWindowVisible(window))
        AppendMenuW(menu.get(), MF_STRING, CommandHide, L"Hide");
    else
        AppendMenuW(menu.get(), MF_STRING, CommandShow, L"Show");
    AppendMenuW(menu.get(), MF_STRING, CommandAbout, L"About");
    AppendMenuW(menu.get(), MF_STRING, CommandSettings, L"Settings");
    AppendMenuW(menu.get(), MF_STRING, CommandExit, L"Exit");
    // Without the foreground the menu would not close when clicked away.
    SetForegroundWindow(window);
    TrackPopupMenu(menu.get(), TPM_BOTTOMALIGN, cursor.x, cursor.y, 0, window, nullptr);
}

void paint(HWND window) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    App* app = App::current();
    if (dc && app && app->getCanvas()) {
        Gdiplus::Graphics target(dc);
        app->getCanvas()->paintTo(target);
    }
    EndPaint(window, &ps);
}

}  // namespace

TrayNotifyFn setTrayNotify(TrayNotifyFn notify) { return std::exchange(trayNotify, notify); }

DWORD trayDescriptionSize(DWORD shellMajorVersion) {
    return shellMajorVersion >= 5 ? sizeof(NOTIFYICONDATAW) : NOTIFYICONDATAW_V2_SIZE;
}

std::wstring trayTip(const std::wstring& name) { return name.substr(0, 127); }

LRESULT CALLBACK previewWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == taskbarCreatedMessage() && message != 0) {
        // The new taskbar knows no icons: ours again.
        if (trayIcon.hWnd == window) showTrayIcon();
        return 0;
    }
    switch (message) {
    case WM_NCHITTEST: {
        // The picture is the whole window: drag it from anywhere.
        LRESULT hit = DefWindowProcW(window, message, wParam, lParam);
        return hit == HTCLIENT ? HTCAPTION : hit;
    }
    case WM_PAINT:
        paint(window);
        return 0;
    case WM_CLOSE:
        ShowWindow(window, SW_HIDE);
        return 0;
    case WM_DESTROY:
        trayIcon.uFlags = 0;
        trayNotify(NIM_DELETE, &trayIcon);
        if (!retiring) PostQuitMessage(0);
        return 0;
    case WM_COMMAND: {
        int id = LOWORD(wParam);
        if (id >= CommandAbout) {
            if (App* app = App::current()) {
                app->onMenuCommand(id);
                app->markFrameTimeStale();
            }
        } else if (id == 1 || id == CommandHide) {
            ShowWindow(window, SW_HIDE);
        } else if (id == CommandShow) {
            ShowWindow(window, SW_RESTORE);
        } else if (id == CommandExit) {
            DestroyWindow(window);
        } else {
            return DefWindowProcW(window, message, wParam, lParam);
        }
        return 0;
    }
    case TrayCallbackMessage:
        switch (LOWORD(lParam)) {
        case WM_RBUTTONDOWN:
        case WM_CONTEXTMENU:
            showTrayMenu(window);
            break;
        case WM_LBUTTONDBLCLK:
            ShowWindow(window, IsWindowVisible(window) ? SW_HIDE : SW_RESTORE);
            break;
        default:
            break;
        }
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

PreviewWindow::ClassRegistration::ClassRegistration(HINSTANCE instance, LPCWSTR iconResource) : instance(instance) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = previewWindowProc;
    wc.hInstance = instance;
    wc.hIcon = LoadIconW(instance, iconResource);
    wc.hIconSm = LoadIconW(instance, iconResource);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = windowClassName;
    if (!RegisterClassExW(&wc)) throw SysException(L"Cannot create main ATOM", L"Tiravo Window System");
}

PreviewWindow::ClassRegistration::~ClassRegistration() { UnregisterClassW(windowClassName, instance); }

PreviewWindow::Window::~Window() {
    // Exit may have destroyed it already.
    if (window && IsWindow(window)) {
        retiring = true;
        DestroyWindow(window);
        retiring = false;
    }
}

namespace {

HWND createWindow(HINSTANCE instance, const std::wstring& name) {
    RECT workArea{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &workArea, 0);
    int caption = GetSystemMetrics(SM_CYSMCAPTION);
    HWND window = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, windowClassName, name.c_str(),
                                  WS_POPUP | WS_CAPTION | WS_SYSMENU, workArea.right - 328,
                                  workArea.bottom - caption - 248, 336, caption + 256, nullptr, nullptr, instance,
                                  nullptr);
    if (!window) throw SysException(L"Cannot create main window", L"Tiravo Window System");
    return window;
}

}  // namespace

PreviewWindow::PreviewWindow(HINSTANCE instance, const std::wstring& name, LPCWSTR iconResource)
    : windowClass(instance, iconResource), window(createWindow(instance, name)) {
    MARGINS margins{1, 1, 1, 1};
    DwmExtendFrameIntoClientArea(window.get(), &margins);
    addTrayIcon(window.get(), instance, name, iconResource);
}

}  // namespace Tiravo
