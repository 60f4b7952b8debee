#pragma once
// Owners for the handles, GDI objects and locks the emulator creates, so each
// is released where it was made, on every path.

#include <windows.h>

#include "ScopedWin.h"

namespace LcdEmu {

// The framework's owner, with the emulator's own kinds of handle.
template <typename Traits>
using Owned = Tiravo::UniqueResource<Traits>;

struct HandleTraits {
    using Type = HANDLE;
    static HANDLE invalid() { return nullptr; }
    static void close(HANDLE h) { CloseHandle(h); }
};
struct FileTraits {
    using Type = HANDLE;
    static HANDLE invalid() { return INVALID_HANDLE_VALUE; }
    static void close(HANDLE h) { CloseHandle(h); }
};
struct ModuleTraits {
    using Type = HMODULE;
    static HMODULE invalid() { return nullptr; }
    static void close(HMODULE m) { FreeLibrary(m); }
};
struct WindowTraits {
    using Type = HWND;
    static HWND invalid() { return nullptr; }
    static void close(HWND w) { DestroyWindow(w); }
};
struct DcTraits {
    using Type = HDC;
    static HDC invalid() { return nullptr; }
    static void close(HDC dc) { DeleteDC(dc); }
};
template <typename T>
struct GdiTraits {
    using Type = T;
    static T invalid() { return nullptr; }
    static void close(T object) { DeleteObject(object); }
};

using Handle = Owned<HandleTraits>;
using File = Owned<FileTraits>;
using ModuleRef = Owned<ModuleTraits>;
using Window = Owned<WindowTraits>;
using MemoryDc = Owned<DcTraits>;
using Font = Owned<GdiTraits<HFONT>>;
using Bitmap = Owned<GdiTraits<HBITMAP>>;
using Brush = Owned<GdiTraits<HBRUSH>>;

// A window class, unregistered when the owner goes.
class WindowClass {
public:
    WindowClass(const WNDCLASSEXW& wc) : instance_(wc.hInstance), atom_(RegisterClassExW(&wc)) {}
    ~WindowClass() {
        if (atom_) UnregisterClassW(MAKEINTATOM(atom_), instance_);
    }
    WindowClass(const WindowClass&) = delete;
    WindowClass& operator=(const WindowClass&) = delete;
    explicit operator bool() const { return atom_ != 0; }

private:
    HINSTANCE instance_;
    ATOM atom_;
};

// BeginPaint / EndPaint.
class PaintDc {
public:
    explicit PaintDc(HWND window) : window_(window) { dc_ = BeginPaint(window, &ps_); }
    ~PaintDc() { EndPaint(window_, &ps_); }
    PaintDc(const PaintDc&) = delete;
    PaintDc& operator=(const PaintDc&) = delete;
    HDC get() const { return dc_; }

private:
    HWND window_;
    PAINTSTRUCT ps_{};
    HDC dc_ = nullptr;
};

// Selects an object into a DC and puts the previous one back.
class Selection {
public:
    Selection(HDC dc, HGDIOBJ object) : dc_(dc), old_(object ? SelectObject(dc, object) : nullptr) {}
    ~Selection() {
        if (old_) SelectObject(dc_, old_);
    }
    Selection(const Selection&) = delete;
    Selection& operator=(const Selection&) = delete;

private:
    HDC dc_;
    HGDIOBJ old_;
};

// A slim lock usable with std::lock_guard; it needs no clean-up, which keeps
// DLL unload and process exit simple.
class SrwLock {
public:
    void lock() { AcquireSRWLockExclusive(&lock_); }
    void unlock() { ReleaseSRWLockExclusive(&lock_); }

private:
    SRWLOCK lock_ = SRWLOCK_INIT;
};

}  // namespace LcdEmu
