/*
 * Shows the pictures in a window on a thread of its own and turns keys and clicks into button
 * states that another thread can poll. open() starts that thread and returns once the window is up
 * or has failed; close() asks it to stop and waits until it has. Pictures cross over under
 * pictureLock_, followed by a request to repaint, and button states cross back through held_ and
 * presses_. Which keys and mouse button are down is tracked on the window thread alone. Painting
 * and hit testing share the positions in layout_, which is set before the thread starts.
 */
#include "EmulatorWindow.h"

#include <cstring>
#include <mutex>

namespace LcdEmu {
namespace {

// Separate from WM_CLOSE, which a person's click on the close box sends and which ends the whole
// process.
constexpr UINT closeMessage = WM_APP + 1;

// Layout, in client pixels: each LCD's picture in a dark bezel with its
// buttons below (the colour LCD's as a pad, Menu and Cancel in its upper
// corners; the mono LCD's in a row, left to right), the colour LCD first,
// then a status line.
constexpr int margin = 10;
constexpr int bezel = 6;
constexpr int scale = 2;
constexpr int monoScale = 4;
// Taken from the colour picture even when only the mono panel is shown; that panel is then centred
// in the same width.
constexpr int clientWidth = margin + bezel + lcdWidth * scale + bezel + margin;
constexpr int buttonWidth = 96;
constexpr int buttonHeight = 28;
constexpr int buttonGap = 6;
// Three buttons and two gaps take 3 * 96 + 2 * 6 = 300 pixels, centred in the window.
constexpr int padLeft = (clientWidth - (3 * buttonWidth + 2 * buttonGap)) / 2;
constexpr int statusHeight = 18;

// Pad cell (column, row) of each colour button, in Buttons.h order.
constexpr POINT padCells[colourButtonCount] = {{0, 1}, {2, 1}, {1, 1}, {2, 0}, {1, 0}, {1, 2}, {0, 0}};

// The panel's pale green, and its lit pixels.
constexpr COLORREF monoPanel = RGB(170, 196, 120);
constexpr COLORREF monoInk = RGB(34, 44, 30);

}  // namespace

// Works downwards: top is where the next picture would start, and each panel shown moves it past
// its own buttons. Fields of a panel that is not shown are not set here.
EmulatorWindow::Layout EmulatorWindow::Layout::of(unsigned kinds) {
    Layout l;
    l.colour = (kinds & 2) != 0;
    l.mono = (kinds & 1) != 0;
    int top = margin + bezel;
    if (l.colour) {
        l.picture = {margin + bezel, top, margin + bezel + lcdWidth * scale, top + lcdHeight * scale};
        l.padTop = l.picture.bottom + bezel + 12;
        // The pad is 3 * 28 + 2 * 6 = 96 pixels high; 22 more for the gaps and the next bezel put
        // a mono picture 118 below padTop.
        top = l.padTop + 3 * buttonHeight + 2 * buttonGap + 10 + bezel + 6;
    }
    if (l.mono) {
        int left = (clientWidth - monoWidth * monoScale) / 2;
        l.monoPicture = {left, top, left + monoWidth * monoScale, top + monoHeight * monoScale};
        l.monoButtonsTop = l.monoPicture.bottom + bezel + 12;
        top = l.monoButtonsTop + buttonHeight + 10 + bezel + 6;
    }
    // Takes back the bezel and gap that were added for a panel that does not follow.
    l.statusTop = top - bezel - 6;
    l.height = l.statusTop + statusHeight + margin;
    return l;
}

// Gives a useful place only for a button whose panel is shown, so drawing and hit testing check
// shown() as well.
RECT EmulatorWindow::buttonRect(int button) const {
    if (isMonoButton(button)) {
        // Under each quarter of the panel.
        int quarter = (layout_.monoPicture.right - layout_.monoPicture.left) / monoButtonCount;
        // On a panel 160 pixels wide at scale 4 a quarter is 160, so the second button is centred
        // at 160 + 80 = 240 from the panel's left edge.
        int centre = layout_.monoPicture.left + quarter * (button - colourButtonCount) + quarter / 2;
        return {centre - buttonWidth / 2, layout_.monoButtonsTop, centre + buttonWidth / 2,
                layout_.monoButtonsTop + buttonHeight};
    }
    // OK sits in cell (1, 1), which is 96 + 6 = 102 pixels right of padLeft and 28 + 6 = 34 below
    // padTop.
    int left = padLeft + padCells[button].x * (buttonWidth + buttonGap);
    int top = layout_.padTop + padCells[button].y * (buttonHeight + buttonGap);
    return {left, top, left + buttonWidth, top + buttonHeight};
}

bool EmulatorWindow::shown(int button) const { return isMonoButton(button) ? layout_.mono : layout_.colour; }

// Gaps between buttons and the places of hidden buttons give -1.
int EmulatorWindow::buttonAt(POINT point) const {
    for (int i = 0; i < buttonCount; ++i) {
        RECT r = buttonRect(i);
        if (shown(i) && PtInRect(&r, point)) return i;
    }
    return -1;
}

namespace {

// Button index and a bit for the key, for keys bound to a button.
bool keyButton(WPARAM key, int& button, unsigned& bit) {
    // Two keys for one button have different bits, so the button stays down until both are up: Esc
    // and Backspace together give 3, and letting go of Esc leaves 2.
    struct Binding {
        WPARAM key;
        int button;
        unsigned bit;
    };
    // The button numbers are positions in the buttons array, so a change of order there has to be
    // followed here and in padCells.
    static constexpr Binding bindings[] = {
        {VK_LEFT, 0, 1},   {VK_RIGHT, 1, 1}, {VK_RETURN, 2, 1}, {VK_ESCAPE, 3, 1}, {VK_BACK, 3, 2},
        {VK_UP, 4, 1},     {VK_DOWN, 5, 1},  {'M', 6, 1},       {VK_TAB, 6, 2},
        {'1', 7, 1},       {'2', 8, 1},      {'3', 9, 1},       {'4', 10, 1},
        {VK_NUMPAD1, 7, 2}, {VK_NUMPAD2, 8, 2}, {VK_NUMPAD3, 9, 2}, {VK_NUMPAD4, 10, 2},
    };
    // For an unbound key the outputs are left as they were.
    for (const Binding& b : bindings) {
        if (b.key == key) {
            button = b.button;
            bit = b.bit;
            return true;
        }
    }
    return false;
}

// Waits for one of the handles while still answering messages that other
// threads send to this one, so the window thread can never block on us.
void waitAnswering(const HANDLE* handles, DWORD count) {
    for (;;) {
        // With two handles, a result of WAIT_OBJECT_0 + 2 means a sent message has arrived.
        // Everything else, a failed wait included, ends the loop.
        DWORD result = MsgWaitForMultipleObjects(count, handles, FALSE, INFINITE, QS_SENDMESSAGE);
        if (result != WAIT_OBJECT_0 + count) return;
        MSG message;
        // Called for its side effect: peeking delivers the waiting sent messages to their window
        // procedures. Posted messages stay in the queue for the applet's own loop.
        PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
}

// Any address inside this DLL, to take a reference on it.
const char moduleAnchor = 0;

}  // namespace

// On failure the result is null and error is nonzero. On success the caller has to call close() to
// end the thread.
std::unique_ptr<EmulatorWindow> EmulatorWindow::open(const std::wstring& title, unsigned kinds, DWORD& error) {
    std::unique_ptr<EmulatorWindow> self(new EmulatorWindow);
    self->title_ = title;
    self->layout_ = Layout::of(kinds);
    // Manual reset, so the event stays set once the thread has signalled it.
    self->ready_.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!self->ready_) {
        error = GetLastError();
        return nullptr;
    }
    // The thread holds the DLL loaded until it has left our code, so even a
    // FreeLibrary without shutdown cannot unmap code it is running.
    HMODULE module = nullptr;
    // With this flag the second argument is an address, not a name, and the call adds a reference
    // to the module holding it.
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&moduleAnchor),
                            &module)) {
        error = GetLastError();
        return nullptr;
    }
    // Holds the reference until the thread exists, so that a failed CreateThread gives it back.
    ModuleRef moduleRef(module);
    // Set before the thread starts, as threadMain() reads it straight away; the same goes for
    // title_, layout_ and ready_.
    self->module_ = module;
    self->thread_.reset(CreateThread(nullptr, 0, &threadMain, self.get(), 0, &self->threadId_));
    if (!self->thread_) {
        error = GetLastError();
        return nullptr;
    }
    moduleRef.release();  // the thread gives it back as it exits

    // Waiting on the thread as well ends the wait if it stops without signalling.
    const HANDLE waits[] = {self->ready_.get(), self->thread_.get()};
    waitAnswering(waits, 2);
    if (!self->window_.load()) {
        // The thread stores error_ before it sets the event, so it can be read here. The fallback
        // keeps a failure from being reported as 0.
        error = self->error_ ? self->error_ : ERROR_GEN_FAILURE;
        HANDLE thread = self->thread_.get();
        // The thread still uses self, so it has to be gone before self is destroyed on return.
        waitAnswering(&thread, 1);
        return nullptr;
    }
    return self;
}

// Must be called from another thread than the window's, which would otherwise wait for itself. A
// second call finds no thread and returns.
void EmulatorWindow::close() {
    if (!thread_) return;
    // Posted, never sent: the window thread must not wait for this one.
    HWND window = window_.load();
    // Without a window to post to, WM_QUIT goes to the thread's queue and ends its message loop
    // just the same.
    if (!window || !PostMessageW(window, closeMessage, 0, 0)) PostThreadMessageW(threadId_, WM_QUIT, 0, 0);
    HANDLE thread = thread_.get();
    waitAnswering(&thread, 1);
    thread_.reset();
}

// Copies the picture, so the caller's buffer is needed only during the call. Frame 0 is kept for
// "no picture yet", so frame must be at least 1.
void EmulatorWindow::showPicture(const BYTE* bgra, uint64_t frame) {
    {
        std::lock_guard guard(pictureLock_);
        std::memcpy(picture_.data(), bgra, pictureBytes);
        pictureFrame_ = frame;
    }
    // Only marks the window for repainting; pictures that arrive faster than it paints are skipped
    // in favour of the latest.
    if (HWND window = window_.load()) InvalidateRect(window, nullptr, FALSE);
}

void EmulatorWindow::showMonoPicture(const BYTE* pixels, uint64_t frame) {
    {
        std::lock_guard guard(pictureLock_);
        // One byte per pixel; drawMono() decides which of them are lit.
        std::memcpy(monoPicture_.data(), pixels, monoPictureBytes);
        monoFrame_ = frame;
    }
    if (HWND window = window_.load()) InvalidateRect(window, nullptr, FALSE);
}

DWORD WINAPI EmulatorWindow::threadMain(void* param) {
    auto* self = static_cast<EmulatorWindow*>(param);
    HMODULE module = self->module_;
    self->run();
    // Drops the reference and ends the thread in one system call. After a plain FreeLibrary the
    // code to return to might no longer be mapped.
    FreeLibraryAndExitThread(module, 0);
}

// Each way out before the message loop sets ready_, so open() is not left waiting. The window is
// declared after the class and the font, so it is destroyed before them.
void EmulatorWindow::run() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &windowProc;
    wc.hInstance = module_;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    wc.lpszClassName = className;
    WindowClass windowClass(wc);
    // A class of this name that is already registered will do.
    if (!windowClass && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        error_ = GetLastError();
        SetEvent(ready_.get());
        return;
    }

    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    Font font;
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
        font.reset(CreateFontIndirectW(&metrics.lfMessageFont));
    // font_ only borrows the handle; the local font owns it, and a stock font stands in when the
    // system's message font cannot be had.
    font_ = font ? font.get() : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));

    // Has no sizing border or maximize box, since the layout is fixed.
    constexpr DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    RECT frame = {0, 0, clientWidth, layout_.height};
    // Grows the client area to the whole window. Left and top turn negative, which is why the size
    // below is a difference.
    AdjustWindowRectEx(&frame, style, FALSE, 0);
    // The last argument comes back in WM_NCCREATE, where windowProc() picks it up.
    Window window(CreateWindowExW(0, className, title_.c_str(), style, CW_USEDEFAULT, CW_USEDEFAULT,
                                  frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr, module_,
                                  this));
    if (!window) {
        error_ = GetLastError();
        SetEvent(ready_.get());
        return;
    }
    // Stored before the event is set, because open() takes a null window_ for a failure.
    window_.store(window.get());
    ShowWindow(window.get(), SW_SHOWNORMAL);
    UpdateWindow(window.get());
    SetEvent(ready_.get());

    MSG message;
    // Ends on WM_QUIT, which gives 0, and on an error, which gives -1.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    // Cleared while the window still exists, so later pictures do not ask a destroyed window to
    // repaint.
    window_.store(nullptr);
}

LRESULT CALLBACK EmulatorWindow::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Ties the window to its object. Messages that arrive before this one find no pointer and get
    // the default handling.
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<EmulatorWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    return self ? self->onMessage(window, message, wParam, lParam) : DefWindowProcW(window, message, wParam, lParam);
}

LRESULT EmulatorWindow::onMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    int button = -1;
    unsigned bit = 0;
    switch (message) {
    case closeMessage:
        // From close(): the window itself is destroyed by its owner in run().
        PostQuitMessage(0);
        return 0;
    case WM_CLOSE:
        // The SDK has no way to tell the applet the keyboard went away, and a
        // person closing this window means "stop", so end the applet.
        ExitProcess(0);
    case WM_ERASEBKGND:
        return 1;  // paint() covers every pixel
    case WM_PAINT:
        paint(window);
        return 0;
    case WM_KEYDOWN:
    case WM_KEYUP:
        // Keys without a button go on to the default handling.
        if (!keyButton(wParam, button, bit)) break;
        setKey(button, bit, message == WM_KEYDOWN);
        return 0;
    case WM_KILLFOCUS:
        // Key-up messages go to whichever window has the focus now.
        releaseKeys();
        break;
    case WM_LBUTTONDOWN:
        button = buttonAt({static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))});
        if (button >= 0) {
            // With the mouse captured, the button-up message arrives even if the pointer has left
            // the window by then.
            SetCapture(window);
            setMouseButton(button);
        }
        return 0;
    case WM_LBUTTONUP:
        // Let go before the capture is, so the WM_CAPTURECHANGED that ReleaseCapture sends finds
        // nothing left to do.
        setMouseButton(-1);
        ReleaseCapture();
        return 0;
    case WM_CAPTURECHANGED:
        // Another window took the mouse, so no button-up will come; without this the button would
        // stay down.
        if (reinterpret_cast<HWND>(lParam) != window) setMouseButton(-1);
        return 0;
    default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void EmulatorWindow::setKey(int button, unsigned keyBit, bool down) {
    if (down)
        keys_[button] |= keyBit;
    else
        keys_[button] &= ~keyBit;
    refresh(button);
}

void EmulatorWindow::setMouseButton(int button) {
    int old = mouseButton_;
    // Changed before the refreshes, which compare against it.
    mouseButton_ = button;
    if (old >= 0) refresh(old);
    if (button >= 0) refresh(button);
}

void EmulatorWindow::releaseKeys() {
    for (int i = 0; i < buttonCount; ++i) {
        // A button held by the mouse stays down, as refresh() looks at that as well.
        keys_[i] = 0;
        refresh(i);
    }
}

// Works out one state from keys and mouse, and acts only when it differs from the last.
void EmulatorWindow::refresh(int button) {
    bool down = keys_[button] != 0 || mouseButton_ == button;
    if (held_[button].load() == down) return;  // key auto-repeat, or a second key for the same button
    // Counts changes from up to down, so a tap that begins and ends between two polls still leaves
    // its mark although held_ is false again.
    if (down) presses_[button].fetch_add(1);
    held_[button].store(down);
    RECT r = buttonRect(button);
    InvalidateRect(window_.load(), &r, FALSE);
}

void EmulatorWindow::paint(HWND window) {
    PaintDc paintDc(window);
    RECT client;
    GetClientRect(window, &client);
    // Drawn off screen and copied in one go, so 15 pictures a second do not flicker.
    MemoryDc memory(CreateCompatibleDC(paintDc.get()));
    // Made from the window's DC, because a new memory DC holds a monochrome bitmap and would give
    // a monochrome one.
    Bitmap bitmap(CreateCompatibleBitmap(paintDc.get(), client.right, client.bottom));
    // Short of memory, it draws straight to the window, with flicker but complete.
    if (!memory || !bitmap) {
        draw(paintDc.get(), client);
        return;
    }
    // Declared last so that the bitmap is selected out again before it is deleted.
    Selection selected(memory.get(), bitmap.get());
    draw(memory.get(), client);
    BitBlt(paintDc.get(), 0, 0, client.right, client.bottom, memory.get(), 0, 0, SRCCOPY);
}

void EmulatorWindow::draw(HDC dc, const RECT& client) {
    // Covers the whole client area, which is what lets WM_ERASEBKGND do nothing.
    FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
    Selection fontSelected(dc, font_);
    SetBkMode(dc, TRANSPARENT);

    Brush bezelBrush(CreateSolidBrush(RGB(28, 28, 30)));
    HBRUSH bezelFill = bezelBrush ? bezelBrush.get() : static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    // The numbers come from the drawing functions, so the status line names the picture that was
    // drawn even if a newer one has arrived since.
    uint64_t frame = 0, monoFrame = 0;
    if (layout_.colour) frame = drawColour(dc, bezelFill);
    if (layout_.mono) monoFrame = drawMono(dc, bezelFill);

    for (int i = 0; i < buttonCount; ++i) {
        if (!shown(i)) continue;
        RECT r = buttonRect(i);
        // Read once, so the edge, the tint and the label agree if the state changes meanwhile.
        bool down = held_[i].load();
        DrawFrameControl(dc, &r, DFC_BUTTON, DFCS_BUTTONPUSH | (down ? DFCS_PUSHED : 0));
        if (down) {
            // A sunken edge alone is easy to miss at a glance; tint the face too.
            RECT face = r;
            InflateRect(&face, -2, -2);
            Brush tint(CreateSolidBrush(RGB(186, 208, 240)));
            if (tint) FillRect(dc, &face, tint.get());
            // Moves the label down and right with the pushed face.
            OffsetRect(&r, 1, 1);
        }
        SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
        DrawTextW(dc, buttons[i].label, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }

    RECT status = {margin, layout_.statusTop, clientWidth - margin, layout_.statusTop + statusHeight};
    std::wstring frameText;
    // With both panels, colour frame 12 and no mono picture, this builds "Frame 12, no mono
    // picture yet".
    if (layout_.colour) frameText = frame ? L"Frame " + std::to_wstring(frame) : L"No picture yet";
    if (layout_.mono && layout_.colour)
        frameText += monoFrame ? L", mono frame " + std::to_wstring(monoFrame) : L", no mono picture yet";
    else if (layout_.mono)
        frameText = monoFrame ? L"Frame " + std::to_wstring(monoFrame) : L"No picture yet";
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    DrawTextW(dc, frameText.c_str(), -1, &status, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    const wchar_t* keys = !layout_.mono ? L"Keys: arrows, Enter = OK, Esc / Backspace = Cancel, M / Tab = Menu"
                          : layout_.colour ? L"Keys: arrows, Enter, Esc, M; 1-4 = the mono buttons"
                                           : L"Keys: 1-4 = the buttons, left to right";
    DrawTextW(dc, keys, -1, &status, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
}

uint64_t EmulatorWindow::drawColour(HDC dc, HBRUSH bezelFill) {
    RECT bezelRect = layout_.picture;
    InflateRect(&bezelRect, bezel, bezel);
    FillRect(dc, &bezelRect, bezelFill);

    uint64_t frame = 0;
    {
        // Held while the pixels are drawn, so showPicture() cannot replace them halfway; a picture
        // arriving then waits for the drawing to finish.
        std::lock_guard guard(pictureLock_);
        frame = pictureFrame_;
        if (frame) {
            BITMAPINFO info{};
            info.bmiHeader.biSize = sizeof info.bmiHeader;
            info.bmiHeader.biWidth = lcdWidth;
            info.bmiHeader.biHeight = -lcdHeight;  // rows top to bottom
            info.bmiHeader.biPlanes = 1;
            info.bmiHeader.biBitCount = 32;
            info.bmiHeader.biCompression = BI_RGB;
            SetStretchBltMode(dc, COLORONCOLOR);  // crisp doubled pixels, as on the real panel
            StretchDIBits(dc, layout_.picture.left, layout_.picture.top, lcdWidth * scale, lcdHeight * scale, 0, 0,
                          lcdWidth, lcdHeight, picture_.data(), &info, DIB_RGB_COLORS, SRCCOPY);
        }
    }
    // Frame 0 means nothing has been shown yet, so the screen is black with a note.
    if (!frame) {
        RECT screen = layout_.picture;
        FillRect(dc, &screen, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        SetTextColor(dc, RGB(120, 120, 120));
        DrawTextW(dc, L"Waiting for the applet's first picture", -1, &screen,
                  DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    return frame;
}

uint64_t EmulatorWindow::drawMono(HDC dc, HBRUSH bezelFill) {
    RECT bezelRect = layout_.monoPicture;
    InflateRect(&bezelRect, bezel, bezel);
    FillRect(dc, &bezelRect, bezelFill);

    // Lit pixels dark on the pale green panel, as the LCD shows them.
    struct {
        // BITMAPINFO has room for one colour only, so this lays out a header followed by the two
        // needed here.
        BITMAPINFOHEADER header;
        RGBQUAD colours[2];
    } info{};
    info.header.biSize = sizeof info.header;
    info.header.biWidth = monoWidth;
    info.header.biHeight = -monoHeight;
    info.header.biPlanes = 1;
    info.header.biBitCount = 8;
    info.header.biCompression = BI_RGB;
    // Left at 0, an 8-bit picture would be taken to have 256 colours, and the table would be read
    // past its end.
    info.header.biClrUsed = 2;
    // Listed blue, green, red, the order of the fields in RGBQUAD.
    info.colours[0] = {GetBValue(monoPanel), GetGValue(monoPanel), GetRValue(monoPanel), 0};
    info.colours[1] = {GetBValue(monoInk), GetGValue(monoInk), GetRValue(monoInk), 0};
    // Rows of a DIB are whole double words: 160 bytes already are.
    std::vector<BYTE> indices(monoPictureBytes);
    uint64_t frame = 0;
    {
        std::lock_guard guard(pictureLock_);
        frame = monoFrame_;
        // Splits at half brightness: 127 gives 0, the panel colour, and 128 gives 1, the ink. Only
        // this copying needs the lock, as the drawing below uses indices.
        for (size_t i = 0; i < monoPictureBytes; ++i) indices[i] = monoPicture_[i] >= 128 ? 1 : 0;
    }
    SetStretchBltMode(dc, COLORONCOLOR);
    StretchDIBits(dc, layout_.monoPicture.left, layout_.monoPicture.top, monoWidth * monoScale,
                  monoHeight * monoScale, 0, 0, monoWidth, monoHeight, indices.data(),
                  reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, SRCCOPY);
    if (!frame) {
        RECT screen = layout_.monoPicture;
        SetTextColor(dc, monoInk);
        DrawTextW(dc, L"Waiting for the applet's first mono picture", -1, &screen,
                  DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    return frame;
}

}  // namespace LcdEmu
