#include "PreviewWindow.h"

#include "App.h"
#include "Canvas.h"
#include "SysException.h"

#include <dwmapi.h>
#include <shlwapi.h>

#include <utility>

namespace Tiravo {
namespace {

constexpr wchar_t windowClassName[] = L"TiravoWindow";

TrayNotifyFn trayNotify = Shell_NotifyIconW;

// Explorer broadcasts this when it (re)creates the taskbar: at log-on after
// programs that started first, and after it restarted.
UINT taskbarCreatedMessage() {
    static const UINT message = RegisterWindowMessageW(L"TaskbarCreated");
    return message;
}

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

LRESULT CALLBACK previewWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    if (auto* preview = reinterpret_cast<PreviewWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA)))
        return preview->onMessage(window, message, wParam, lParam);
    return DefWindowProcW(window, message, wParam, lParam);
}

WNDCLASSEXW windowClassOf(HINSTANCE instance, LPCWSTR iconResource) {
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
    return wc;
}

}  // namespace

TrayNotifyFn setTrayNotify(TrayNotifyFn notify) { return std::exchange(trayNotify, notify); }

DWORD trayDescriptionSize(DWORD shellMajorVersion) {
    return shellMajorVersion >= 5 ? sizeof(NOTIFYICONDATAW) : NOTIFYICONDATAW_V2_SIZE;
}

std::wstring trayTip(const std::wstring& name) { return name.substr(0, 127); }

PreviewWindow::PreviewWindow(HINSTANCE instance, const std::wstring& name, LPCWSTR iconResource)
    : instance(instance), iconResource(iconResource), windowClass(windowClassOf(instance, iconResource)) {
    if (!windowClass.ok()) throw SysException(L"Cannot create main ATOM", L"Tiravo Window System");
    RECT workArea{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &workArea, 0);
    int caption = GetSystemMetrics(SM_CYSMCAPTION);
    window.reset(CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, windowClassName, name.c_str(),
                                 WS_POPUP | WS_CAPTION | WS_SYSMENU, workArea.right - 328,
                                 workArea.bottom - caption - 248, 336, caption + 256, nullptr, nullptr, instance,
                                 this));
    if (!window) throw SysException(L"Cannot create main window", L"Tiravo Window System");
    MARGINS margins{1, 1, 1, 1};
    DwmExtendFrameIntoClientArea(window.get(), &margins);
    // A throw from here on destroys the window (and the icon with it) on the way out.
    addTrayIcon(name);
    retiring = false;
}

PreviewWindow::~PreviewWindow() {
    // Exit may have destroyed it already.
    if (destroyed) {
        window.release();
        return;
    }
    retiring = true;
    window.reset();
}

void PreviewWindow::addTrayIcon(const std::wstring& name) {
    trayIcon.cbSize = trayDescriptionSize(shellMajorVersion());
    trayIcon.hWnd = window.get();
    trayIcon.uID = 1;
    trayIcon.uCallbackMessage = TrayCallbackMessage;
    std::wstring tip = trayTip(name);
    wcsncpy(trayIcon.szTip, tip.c_str(), std::size(trayIcon.szTip) - 1);
    // Explorer runs without elevation; an elevated program would not hear it.
    ChangeWindowMessageFilterEx(window.get(), taskbarCreatedMessage(), MSGFLT_ALLOW, nullptr);
    showTrayIcon();
}

// A taskbar that is not there yet (early at log-on) refuses the icon; the
// program goes on and adds it when the taskbar comes.
void PreviewWindow::showTrayIcon() {
    trayIcon.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    // The shell keeps its own copy of the icon.
    UniqueIcon icon(static_cast<HICON>(LoadImageW(instance, iconResource, IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                                  GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR)));
    trayIcon.hIcon = icon.get();
    // A taskbar that kept the icon (a broadcast without a restart) refuses it
    // as a duplicate: then it is brought up to date instead.
    if (!trayNotify(NIM_ADD, &trayIcon)) trayNotify(NIM_MODIFY, &trayIcon);
    trayIcon.hIcon = nullptr;
}

void PreviewWindow::showTrayMenu() {
    HWND w = window.get();
    POINT cursor;
    GetCursorPos(&cursor);
    UniqueMenu menu(CreatePopupMenu());
    if (!menu) return;
    if (IsWindowVisible(w))
        AppendMenuW(menu.get(), MF_STRING, CommandHide, L"Hide");
    else
        AppendMenuW(menu.get(), MF_STRING, CommandShow, L"Show");
    AppendMenuW(menu.get(), MF_STRING, CommandAbout, L"About");
    AppendMenuW(menu.get(), MF_STRING, CommandSettings, L"Settings");
    AppendMenuW(menu.get(), MF_STRING, CommandExit, L"Exit");
    // Without the foreground the menu would not close when clicked away.
    SetForegroundWindow(w);
    TrackPopupMenu(menu.get(), TPM_BOTTOMALIGN, cursor.x, cursor.y, 0, w, nullptr);
}

LRESULT PreviewWindow::onMessage(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == taskbarCreatedMessage() && message != 0) {
        // The new taskbar knows no icons: ours again.
        showTrayIcon();
        return 0;
    }
    switch (message) {
    case WM_NCHITTEST: {
        // The picture is the whole window: drag it from anywhere.
        LRESULT hit = DefWindowProcW(w, message, wParam, lParam);
        return hit == HTCLIENT ? HTCAPTION : hit;
    }
    case WM_PAINT:
        paint(w);
        return 0;
    case WM_CLOSE:
        ShowWindow(w, SW_HIDE);
        return 0;
    case WM_DESTROY:
        trayIcon.uFlags = 0;
        trayNotify(NIM_DELETE, &trayIcon);
        SetWindowLongPtrW(w, GWLP_USERDATA, 0);
        destroyed = true;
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
            ShowWindow(w, SW_HIDE);
        } else if (id == CommandShow) {
            ShowWindow(w, SW_RESTORE);
        } else if (id == CommandExit) {
            DestroyWindow(w);
        } else {
            return DefWindowProcW(w, message, wParam, lParam);
        }
        return 0;
    }
    case TrayCallbackMessage:
        switch (LOWORD(lParam)) {
        case WM_RBUTTONDOWN:
        case WM_CONTEXTMENU:
            showTrayMenu();
            break;
        case WM_LBUTTONDBLCLK:
            ShowWindow(w, IsWindowVisible(w) ? SW_HIDE : SW_RESTORE);
            break;
        default:
            break;
        }
        return 0;
    default:
        return DefWindowProcW(w, message, wParam, lParam);
    }
}

}  // namespace Tiravo
