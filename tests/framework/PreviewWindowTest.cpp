/*
 * Drives a real App and its hidden Win32 window through the messages that Windows and the tray
 * would send, then checks window state, icon calls, painted pixels and loop timing. Where a
 * FakeShell or FakeClock is declared, it comes before the app, because the app adds its icon while
 * it is being constructed. Messages sent with SendMessageW are handled before the next line runs;
 * those posted from a page's frame callback wait until the loop in run fetches them. Start-up
 * failures are checked by constructing an app that must throw and, in two tests, a second one that
 * must succeed.
 */
#include "App.h"
#include "Canvas.h"
#include "FakeClock.h"
#include "FakeShell.h"
#include "Page.h"
#include "PreviewWindow.h"
#include "SysException.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using testsupport::LcdRegistration;

namespace {

class MenuApp : public Tiravo::App {
public:
    explicit MenuApp(std::wstring name = L"Preview")
        : App(GetModuleHandleW(nullptr), std::move(name), MAKEINTRESOURCEW(300), 66) {}
    void onMenuCommand(int32_t id) override {
        commands.push_back(id);
        // An empty std::function throws when called, so the callback is optional. The id is stored
        // first, so the callback already sees its own command in the list.
        if (onCommand) onCommand();
    }
    std::vector<int32_t> commands;
    std::function<void()> onCommand;
};

class ColourPage : public Tiravo::Page {
public:
    ColourPage(Tiravo::App* app, Gdiplus::Color colour) : Page(L"main", app), colour(colour) {}
    void loadResources(Tiravo::Canvas*) override {}
    // The count goes up before the callback runs, so the first frame is number 1. Returning false
    // ends run: without a callback, frames 1 and 2 return true and frame 3 returns false.
    bool update(bool, const Tiravo::ButtonState*) override {
        ++frames;
        return onFrame ? onFrame(frames) : frames < 3;
    }
    void draw(Tiravo::Canvas*, const Tiravo::ButtonState*) override {
        Gdiplus::SolidBrush brush(colour);
        graphics->FillRectangle(&brush, 0, 0, 320, 240);
    }
    Gdiplus::Color colour;
    int frames = 0;
    std::function<bool(int)> onFrame;
};

// Opens the tray menu and, from another thread, reads its items and closes it.
std::vector<std::wstring> trayMenuItems(HWND window) {
    std::vector<std::wstring> items;
    // The menu runs its own modal loop inside the SendMessageW below, which does not return until
    // the menu closes. The reader therefore has to be a second thread, started before the menu
    // opens.
    HANDLE reader = CreateThread(
        nullptr, 0,
        [](void* param) -> DWORD {
            auto* out = static_cast<std::vector<std::wstring>*>(param);
            // 200 tries with 25 ms sleeps give up after about five seconds, which leaves the list
            // empty.
            for (int i = 0; i < 200; ++i) {
                // #32768 is the system's window class for popup menus.
                HWND menuWindow = FindWindowW(L"#32768", nullptr);
                if (menuWindow && IsWindowVisible(menuWindow)) {
                    auto menu = reinterpret_cast<HMENU>(SendMessageW(menuWindow, MN_GETHMENU, 0, 0));
                    for (int k = 0; k < GetMenuItemCount(menu); ++k) {
                        wchar_t text[64] = {};
                        GetMenuStringW(menu, k, text, 64, MF_BYPOSITION);
                        out->push_back(text);
                    }
                    // Escape is posted to the menu's own loop and closes the menu without choosing
                    // an item, which lets the blocked SendMessageW return.
                    PostMessageW(menuWindow, WM_KEYDOWN, VK_ESCAPE, 0);
                    return 0;
                }
                Sleep(25);
            }
            return 0;
        },
        &items, 0, nullptr);
    SendMessageW(window, Tiravo::TrayCallbackMessage, 1, WM_RBUTTONDOWN);
    // The vector has no lock; waiting for the thread to end is what makes it ready to read here.
    WaitForSingleObject(reader, 10000);
    CloseHandle(reader);
    return items;
}

class Preview : public testing::Test {
protected:
    Preview() { lcd.remove(); }
    LcdRegistration lcd;
};

// Class names belong to a module, so the lookup uses the test program's own handle.
bool classRegistered() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    return GetClassInfoExW(GetModuleHandleW(nullptr), L"TiravoWindow", &wc) != FALSE;
}

// Makes every window of the preview class fail to be created on this thread
// for as long as it lives.
class RefuseWindows {
public:
    RefuseWindows() : hook(SetWindowsHookExW(WH_CBT, refuse, nullptr, GetCurrentThreadId())) {}
    ~RefuseWindows() { UnhookWindowsHookEx(hook); }
    // A copy would unhook the same handle a second time.
    RefuseWindows(const RefuseWindows&) = delete;
    RefuseWindows& operator=(const RefuseWindows&) = delete;
    bool ok() const { return hook != nullptr; }

private:
    static LRESULT CALLBACK refuse(int code, WPARAM wParam, LPARAM lParam) {
        // The hook is asked before the window is finished, and wParam already holds its handle. A
        // non-zero answer makes CreateWindowExW destroy the window and return null. The class name
        // is compared so that other windows of this thread can still be created.
        if (code == HCBT_CREATEWND) {
            wchar_t cls[64] = {};
            GetClassNameW(reinterpret_cast<HWND>(wParam), cls, 64);
            if (std::wstring(cls) == L"TiravoWindow") return 1;
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }
    HHOOK hook;
};

}  // namespace

TEST_F(Preview, TheTrayIconIsAddedWithItsTipAndRemovedWithTheWindow) {
    struct Case {
        std::wstring name;
        std::wstring tip;  // the name, cut to the 127 characters the shell shows
    };
    const Case cases[] = {
        {L"Pendravine", L"Pendravine"},
        {std::wstring(127, L'x'), std::wstring(127, L'x')},
        {std::wstring(200, L'y'), std::wstring(127, L'y')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.size());
        FakeShell shell;
        // Declared outside the inner block so that the handle can still be compared with the
        // delete call after the app is gone.
        HWND window = nullptr;
        {
            MenuApp app(c.name);
            window = app.getWindow();
            ASSERT_EQ(FakeShell::calls.size(), 1u);
            const ShellCall& add = FakeShell::calls[0];
            EXPECT_EQ(add.message, static_cast<DWORD>(NIM_ADD));
            // The full description: this shell is version 5 or later.
            EXPECT_EQ(add.size, sizeof(NOTIFYICONDATAW));
            EXPECT_EQ(add.window, window);
            EXPECT_EQ(add.id, 1u);
            EXPECT_EQ(add.flags, static_cast<UINT>(NIF_MESSAGE | NIF_ICON | NIF_TIP));
            EXPECT_EQ(add.callbackMessage, Tiravo::TrayCallbackMessage);
            EXPECT_TRUE(add.hasIcon);
            EXPECT_EQ(add.tip, c.tip);
        }
        ASSERT_EQ(FakeShell::calls.size(), 2u);
        EXPECT_EQ(FakeShell::calls[1].message, static_cast<DWORD>(NIM_DELETE));
        EXPECT_EQ(FakeShell::calls[1].window, window);
        EXPECT_EQ(FakeShell::calls[1].id, 1u);
        EXPECT_TRUE(FakeShell::shown.empty());
    }

    // Exit removes the icon with the window; the application's end removes
    // nothing more.
    FakeShell shell;
    {
        MenuApp app;
        SendMessageW(app.getWindow(), WM_COMMAND, Tiravo::CommandExit, 0);
        EXPECT_TRUE(FakeShell::shown.empty());
        MSG quit;
        // Exit leaves a quit message on this thread. It is taken out here because it would
        // otherwise end the next message loop run on the thread.
        PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
    }
    ASSERT_EQ(FakeShell::calls.size(), 2u);
    EXPECT_EQ(FakeShell::calls[1].message, static_cast<DWORD>(NIM_DELETE));
}

TEST_F(Preview, TheIconComesBackWithEveryNewTaskbar) {
    struct Case {
        const char* what;
        bool taskbarAtStart;
    };
    const Case cases[] = {
        {"Explorer restarted", true},
        {"no taskbar yet at start", false},
    };
    // Registering the same string gives the same message number throughout the session, so this
    // matches the number the window gets for that name.
    const UINT taskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeShell shell;
        // Set before the app is constructed, since the constructor makes the first attempt to add
        // the icon.
        FakeShell::noTaskbar = !c.taskbarAtStart;
        MenuApp app;
        HWND window = app.getWindow();
        ASSERT_TRUE(IsWindow(window)) << "a refused icon does not end the program";
        EXPECT_EQ(FakeShell::shown.size(), c.taskbarAtStart ? 1u : 0u);

        FakeShell::noTaskbar = false;
        FakeShell::restartTaskbar();
        SendMessageW(window, taskbarCreated, 0, 0);
        ASSERT_EQ(FakeShell::shown.size(), 1u);
        EXPECT_EQ(FakeShell::shown[0].first, window);
        // This refers to an element of the recorded list, so it is read before the next broadcast
        // appends another call.
        const ShellCall& add = FakeShell::calls.back();
        EXPECT_EQ(add.message, static_cast<DWORD>(NIM_ADD));
        EXPECT_TRUE(add.hasIcon);
        EXPECT_EQ(add.tip, L"Preview");
        EXPECT_EQ(add.callbackMessage, Tiravo::TrayCallbackMessage);

        // A broadcast while the icon is still shown brings it up to date, once.
        SendMessageW(window, taskbarCreated, 0, 0);
        EXPECT_EQ(FakeShell::shown.size(), 1u);
        EXPECT_EQ(FakeShell::calls.back().message, static_cast<DWORD>(NIM_MODIFY));
    }
}

TEST_F(Preview, AWindowThatCannotBeCreatedLeavesNoClassBehind) {
    {
        // The block ends the hook before the second app is constructed, which shows that the class
        // name can be registered again after the failure.
        RefuseWindows refuse;
        ASSERT_TRUE(refuse.ok());
        try {
            MenuApp app;
            ADD_FAILURE() << "no exception";
        } catch (const Tiravo::SysException& e) {
            EXPECT_EQ(e.message, L"Cannot create main window");
            EXPECT_EQ(e.title, L"Tiravo Window System");
        }
        EXPECT_FALSE(classRegistered());
    }
    MenuApp again;
    EXPECT_NE(again.getWindow(), nullptr);
}

TEST_F(Preview, AThrowAfterTheWindowExistsLeavesNoWindowIconOrClass) {
    {
        FakeShell shell;
        // The throw comes when both window and icon exist. The app's constructor never completes,
        // so MenuApp's destructor does not run and the clean-up has to happen while the exception
        // unwinds.
        FakeShell::throwAfterAdd = true;
        try {
            MenuApp app;
            ADD_FAILURE() << "no exception";
        } catch (const Tiravo::SysException& e) {
            EXPECT_EQ(e.message, L"after the icon");
        }
        ASSERT_FALSE(FakeShell::calls.empty());
        // There is no app left to ask, so the handle comes from the recorded add call.
        HWND window = FakeShell::calls[0].window;
        EXPECT_FALSE(IsWindow(window)) << "window left behind";
        EXPECT_TRUE(FakeShell::shown.empty()) << "tray icon left behind";
        EXPECT_FALSE(classRegistered()) << "class left behind";
        MSG quit;
        EXPECT_FALSE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "the window's quit message stayed";
    }
    MenuApp again;
    EXPECT_NE(again.getWindow(), nullptr);
}

TEST_F(Preview, TheWindowStartsHiddenAtTheBottomRight) {
    MenuApp app;
    HWND window = app.getWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(IsWindowVisible(window));
    wchar_t cls[64];
    GetClassNameW(window, cls, 64);
    EXPECT_STREQ(cls, L"TiravoWindow");
    wchar_t title[64];
    GetWindowTextW(window, title, 64);
    EXPECT_STREQ(title, L"Preview");
    EXPECT_EQ(GetWindowLongPtrW(window, GWL_EXSTYLE) & (WS_EX_TOPMOST | WS_EX_TOOLWINDOW),
              WS_EX_TOPMOST | WS_EX_TOOLWINDOW);

    RECT work{}, rect{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    int caption = GetSystemMetrics(SM_CYSMCAPTION);
    GetWindowRect(window, &rect);
    // The outer frame reaches 8 pixels past the work area on the right and at the bottom. With a
    // work area ending at 1920 by 1040 and a caption of 23, left is 1592 and top is 769; the size
    // of 336 by 279 then ends at 1928 and 1048.
    EXPECT_EQ(rect.left, work.right - 328);
    EXPECT_EQ(rect.top, work.bottom - caption - 248);
    EXPECT_EQ(rect.right - rect.left, 336);
    EXPECT_EQ(rect.bottom - rect.top, caption + 256);
}

TEST_F(Preview, CommandsAndTheTrayShowAndHide) {
    MenuApp app;
    HWND w = app.getWindow();
    SendMessageW(w, WM_COMMAND, Tiravo::CommandShow, 0);
    EXPECT_TRUE(IsWindowVisible(w));
    SendMessageW(w, WM_COMMAND, Tiravo::CommandHide, 0);
    EXPECT_FALSE(IsWindowVisible(w));
    SendMessageW(w, WM_COMMAND, Tiravo::CommandShow, 0);
    // Command id 1 also hides the window and, like show and hide, is not passed to onMenuCommand,
    // as the empty list at the end confirms.
    SendMessageW(w, WM_COMMAND, 1, 0);
    EXPECT_FALSE(IsWindowVisible(w));
    // A double-click on the tray icon toggles.
    SendMessageW(w, Tiravo::TrayCallbackMessage, 1, WM_LBUTTONDBLCLK);
    EXPECT_TRUE(IsWindowVisible(w));
    SendMessageW(w, Tiravo::TrayCallbackMessage, 1, WM_LBUTTONDBLCLK);
    EXPECT_FALSE(IsWindowVisible(w));
    // Other mouse messages of the icon do nothing.
    SendMessageW(w, Tiravo::TrayCallbackMessage, 1, WM_LBUTTONDOWN);
    EXPECT_FALSE(IsWindowVisible(w));
    // The close box hides and keeps the window.
    SendMessageW(w, WM_COMMAND, Tiravo::CommandShow, 0);
    SendMessageW(w, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindowVisible(w));
    EXPECT_TRUE(IsWindow(w));
    EXPECT_TRUE(app.commands.empty());
}

TEST_F(Preview, TheWholePictureDragsTheWindow) {
    MenuApp app;
    HWND w = app.getWindow();
    SendMessageW(w, WM_COMMAND, Tiravo::CommandShow, 0);
    RECT client{};
    GetClientRect(w, &client);
    POINT middle{client.right / 2, client.bottom / 2};
    // The hit test takes screen coordinates, so the client point is converted first. Answering
    // HTCAPTION makes Windows treat the picture like a title bar.
    ClientToScreen(w, &middle);
    EXPECT_EQ(SendMessageW(w, WM_NCHITTEST, 0, MAKELPARAM(middle.x, middle.y)), HTCAPTION);
}

TEST_F(Preview, TheTrayMenuOffersShowOrHideFirst) {
    MenuApp app;
    HWND w = app.getWindow();
    EXPECT_EQ(trayMenuItems(w), (std::vector<std::wstring>{L"Show", L"About", L"Settings", L"Exit"}));
    SendMessageW(w, WM_COMMAND, Tiravo::CommandShow, 0);
    EXPECT_EQ(trayMenuItems(w), (std::vector<std::wstring>{L"Hide", L"About", L"Settings", L"Exit"}));
    EXPECT_TRUE(app.commands.empty()) << "escape chose nothing";
}

TEST_F(Preview, MenuCommandsReachTheAppAndRestartTheFrameTiming) {
    FakeClock clock;
    MenuApp app;
    // Moves the fake clock on while the command is being handled. If the time were still counted
    // from the start of the frame, the 1000 ms would use up the whole 66 ms and the sleep would be
    // shorter.
    app.onCommand = [&] { clock.advance(1000); };  // a dialog was open for a second
    auto* page = new ColourPage(&app, Gdiplus::Color(255, 0, 0, 0));
    page->onFrame = [&](int n) {
        if (n == 1) PostMessageW(app.getWindow(), WM_COMMAND, Tiravo::CommandAbout, 0);
        if (n == 2) PostMessageW(app.getWindow(), WM_COMMAND, Tiravo::CommandSettings, 0);
        return n < 3;
    };
    app.setMainPage(page);
    app.run();
    EXPECT_EQ(app.commands, (std::vector<int32_t>{Tiravo::CommandAbout, Tiravo::CommandSettings}));
    // Frames 2 and 3 each ran a command: their sleeps count from their ends.
    EXPECT_EQ(clock.sleeps, (std::vector<int64_t>{66, 66, 66}));
}

TEST_F(Preview, ExitEndsTheLoopAfterItsFrame) {
    MenuApp app;
    auto* page = new ColourPage(&app, Gdiplus::Color(255, 0, 0, 0));
    page->onFrame = [&](int n) {
        // Posted during frame 2, the command is fetched after that update has returned. Frame 3
        // still runs and then the loop ends, although the page would go on to frame 100.
        if (n == 2) PostMessageW(app.getWindow(), WM_COMMAND, Tiravo::CommandExit, 0);
        return n < 100;
    };
    // Fetched before run, because Exit destroys the window and the test needs the old handle to
    // check that.
    HWND w = app.getWindow();
    app.setMainPage(page);
    app.run();
    EXPECT_EQ(page->frames, 3);
    EXPECT_FALSE(IsWindow(w));
}

TEST_F(Preview, TheShownWindowPaintsTheComposedPicture) {
    MenuApp app;
    auto* page = new ColourPage(&app, Gdiplus::Color(255, 30, 200, 90));
    HWND w = app.getWindow();
    page->onFrame = [&](int n) {
        // Sent rather than posted, so the window is already visible when frame 1 is drawn and the
        // later frames reach a shown window.
        if (n == 1) SendMessageW(w, WM_COMMAND, Tiravo::CommandShow, 0);
        return n < 4;
    };
    app.setMainPage(page);
    app.run();
    // Makes any pending paint happen now, since no message loop is running any more to deliver it.
    UpdateWindow(w);
    // Read the pixels back from the screen itself.
    POINT origin{0, 0};
    ClientToScreen(w, &origin);
    Tiravo::WindowDc screen(nullptr);
    int matching = 0;
    // Client points near two opposite corners and at the centre of the 320 by 240 picture, so a
    // partly painted window gives fewer than three matches.
    for (POINT p : {POINT{5, 5}, POINT{160, 120}, POINT{315, 235}}) {
        COLORREF c = GetPixel(screen.get(), origin.x + p.x, origin.y + p.y);
        matching += c == RGB(30, 200, 90);
    }
    EXPECT_EQ(matching, 3);
}

TEST_F(Preview, AWindowClassThatCannotBeRegisteredEndsStartUp) {
    // Someone else in the process holds the class name already.
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;
    // The same module handle as the app's is needed, as an equal name under another module would
    // not clash.
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"TiravoWindow";
    ASSERT_TRUE(RegisterClassExW(&wc));
    try {
        MenuApp app;
        ADD_FAILURE() << "no exception";
    } catch (const Tiravo::SysException& e) {
        EXPECT_EQ(e.message, L"Cannot create main ATOM");
        EXPECT_EQ(e.title, L"Tiravo Window System");
    }
    // The test registered this class itself, so it removes it; otherwise later tests in this
    // process could not construct an app.
    UnregisterClassW(L"TiravoWindow", GetModuleHandleW(nullptr));
}
