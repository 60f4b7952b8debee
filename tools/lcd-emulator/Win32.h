#pragma once
// Owners for the handles, GDI objects and locks the emulator creates, so each
// is released where it was made, on every path.

#include <windows.h>

#include <utility>

namespace LcdEmu {

template <typename Traits>
class Owned {
public:
    using Value = typename Traits::Value;

    Owned() = default;
    explicit Owned(Value value) : value_(value) {}
    ~Owned() { reset(); }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    Owned(Owned&& other) noexcept : value_(other.release()) {}
    Owned& operator=(Owned&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }

    Value get() const { return value_; }
    explicit operator bool() const { return value_ != Traits::invalid(); }
    Value release() { return std::exchange(value_, Traits::invalid()); }
    void reset(Value value = Traits::invalid()) {
        Value old = std::exchange(value_, value);
        if (old != Traits::invalid()) Traits::close(old);
    }

private:
    Value value_ = Traits::invalid();
};

struct HandleTraits {
    using Value = HANDLE;
    static HANDLE invalid() { return nullptr; }
    static void close(HANDLE h) { CloseHandle(h); }
};
struct FileTraits {
    using Value = HANDLE;
    static HANDLE invalid() { return INVALID_HANDLE_VALUE; }
    static void close(HANDLE h) { CloseHandle(h); }
};
struct ModuleTraits {
    using Value = HMODULE;
    static HMODULE invalid() { return nullptr; }
    static void close(HMODULE m) { FreeLibrary(m); }
};
struct WindowTraits {
    using Value = HWND;
    static HWND invalid() { return nullptr; }
    static void close(HWND w) { DestroyWindow(w); }
};
struct DcTraits {
    using Value = HDC;
    static HDC invalid() { return nullptr; }
    static void close(HDC dc) { DeleteDC(dc); }
};
template <typename T>
struct GdiTraits {
    using Value = T;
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
