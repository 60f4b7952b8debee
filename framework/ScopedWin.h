#pragma once
// Small owners for Win32 handles and COM pointers, so every resource is
// released on every path, including exceptions thrown out of the frame loop.

#include <windows.h>

#include <utility>

namespace Tiravo {

// Traits give the handle type, its empty value and how to close it.
template <typename Traits>
class UniqueResource {
public:
    using T = typename Traits::Type;

    UniqueResource() = default;
    explicit UniqueResource(T value) : value_(value) {}
    ~UniqueResource() { reset(); }
    UniqueResource(const UniqueResource&) = delete;
    UniqueResource& operator=(const UniqueResource&) = delete;
    UniqueResource(UniqueResource&& other) noexcept : value_(other.release()) {}
    UniqueResource& operator=(UniqueResource&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }

    T get() const { return value_; }
    explicit operator bool() const { return value_ != Traits::invalid(); }
    T release() { return std::exchange(value_, Traits::invalid()); }
    void reset(T value = Traits::invalid()) {
        T old = std::exchange(value_, value);
        if (old != Traits::invalid()) Traits::close(old);
    }
    // For out-parameters of creation calls.
    T* put() {
        reset();
        return &value_;
    }

private:
    T value_ = Traits::invalid();
};

template <typename Handle, void (*Close)(Handle)>
struct NullIsEmpty {
    using Type = Handle;
    static Type invalid() { return nullptr; }
    static void close(Type h) { Close(h); }
};

inline void closeHandle(HANDLE h) { CloseHandle(h); }
inline void closeKey(HKEY k) { RegCloseKey(k); }
inline void deleteBitmap(HBITMAP b) { DeleteObject(b); }
inline void freeModule(HMODULE m) { FreeLibrary(m); }
inline void destroyIcon(HICON i) { DestroyIcon(i); }
inline void destroyMenu(HMENU m) { DestroyMenu(m); }
inline void unmapView(void* view) { UnmapViewOfFile(view); }
inline void destroyWindow(HWND w) { DestroyWindow(w); }

struct FileHandleTraits {
    using Type = HANDLE;
    static Type invalid() { return INVALID_HANDLE_VALUE; }
    static void close(Type h) { CloseHandle(h); }
};

using UniqueHandle = UniqueResource<NullIsEmpty<HANDLE, closeHandle>>;
using UniqueFileHandle = UniqueResource<FileHandleTraits>;
using UniqueKey = UniqueResource<NullIsEmpty<HKEY, closeKey>>;
using UniqueBitmap = UniqueResource<NullIsEmpty<HBITMAP, deleteBitmap>>;
using UniqueModule = UniqueResource<NullIsEmpty<HMODULE, freeModule>>;
using UniqueIcon = UniqueResource<NullIsEmpty<HICON, destroyIcon>>;
using UniqueMenu = UniqueResource<NullIsEmpty<HMENU, destroyMenu>>;
// A view from MapViewOfFile.
using UniqueView = UniqueResource<NullIsEmpty<void*, unmapView>>;
using UniqueWindow = UniqueResource<NullIsEmpty<HWND, destroyWindow>>;

// A window class registered for the life of this object. Registration may
// fail (ok() says); an unregistered class is not unregistered.
class WindowClass {
public:
    explicit WindowClass(const WNDCLASSEXW& wc) : name_(wc.lpszClassName), instance_(wc.hInstance) {
        registered_ = RegisterClassExW(&wc) != 0;
    }
    ~WindowClass() {
        if (registered_) UnregisterClassW(name_, instance_);
    }
    WindowClass(const WindowClass&) = delete;
    WindowClass& operator=(const WindowClass&) = delete;
    bool ok() const { return registered_; }

private:
    LPCWSTR name_;
    HINSTANCE instance_;
    bool registered_ = false;
};

// A mutex this thread has acquired (by a successful wait); released on
// destruction. Does not own the handle.
class HeldMutex {
public:
    HeldMutex() = default;
    explicit HeldMutex(HANDLE mutex) : mutex_(mutex) {}
    ~HeldMutex() { reset(); }
    HeldMutex(const HeldMutex&) = delete;
    HeldMutex& operator=(const HeldMutex&) = delete;
    HeldMutex(HeldMutex&& other) noexcept : mutex_(std::exchange(other.mutex_, nullptr)) {}
    HeldMutex& operator=(HeldMutex&& other) noexcept {
        if (this != &other) {
            reset();
            mutex_ = std::exchange(other.mutex_, nullptr);
        }
        return *this;
    }
    void reset() {
        if (mutex_) ReleaseMutex(std::exchange(mutex_, nullptr));
    }

private:
    HANDLE mutex_ = nullptr;
};

// An entry point of a loaded library (by name, or by ordinal through
// MAKEINTRESOURCEA) as a typed function; null when missing.
template <typename Fn>
Fn procAddress(HMODULE module, const char* name) {
    if (!module) return nullptr;
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// A device context from GetDC, given back with ReleaseDC on the same window.
class WindowDc {
public:
    explicit WindowDc(HWND window) : window_(window), dc_(GetDC(window)) {}
    ~WindowDc() {
        if (dc_) ReleaseDC(window_, dc_);
    }
    WindowDc(const WindowDc&) = delete;
    WindowDc& operator=(const WindowDc&) = delete;
    HDC get() const { return dc_; }
    explicit operator bool() const { return dc_ != nullptr; }

private:
    HWND window_;
    HDC dc_;
};

// Minimal COM pointer: releases on destruction, put() for creation calls.
template <typename T>
class ComPtr {
public:
    ComPtr() = default;
    ~ComPtr() { reset(); }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    ComPtr(ComPtr&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
    ComPtr& operator=(ComPtr&& other) noexcept {
        if (this != &other) {
            reset();
            ptr_ = std::exchange(other.ptr_, nullptr);
        }
        return *this;
    }

    T* get() const { return ptr_; }
    T* operator->() const { return ptr_; }
    explicit operator bool() const { return ptr_ != nullptr; }
    void reset() {
        if (ptr_) std::exchange(ptr_, nullptr)->Release();
    }
    T** put() {
        reset();
        return &ptr_;
    }
    void** putVoid() { return reinterpret_cast<void**>(put()); }

private:
    T* ptr_ = nullptr;
};

}  // namespace Tiravo
