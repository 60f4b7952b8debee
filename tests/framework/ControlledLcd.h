#pragma once
// LcdControlled.dll as a test in the same process steers it.

#include "Canvas.h"
#include "MonoPage.h"
#include "ScopedWin.h"
#include "TestSupport.h"

#include <string>
#include <vector>

#include <windows.h>

namespace {

// What the stand-in counted.
struct StandinCounts {
    LONG inits, connectedChecks, pictures, updates, shutdowns;
    BYTE lastPixel[4];
};
struct StandinMonoCounts {
    LONG checks, pictures;
};

// LcdControlled.dll, registered as the LCD and loaded here first, so the
// application's device gets this very module.
class ControlledLcd {
public:
    ControlledLcd() : path(testsupport::binFile(L"LcdControlled.dll")), module(LoadLibraryW(path.c_str())) {
        registration.useLibrary(path);
        setFn = Tiravo::procAddress<SetFn>(module.get(), "StandinSet");
        readFn = Tiravo::procAddress<ReadFn>(module.get(), "StandinRead");
        resetFn = Tiravo::procAddress<ResetFn>(module.get(), "StandinReset");
        pictureFn = Tiravo::procAddress<PictureFn>(module.get(), "StandinLastPicture");
        if (resetFn) resetFn();
    }
    // Everything as at the start: accepting, connected, nothing counted.
    void reset() { resetFn(); }
    bool ok() const { return setFn && readFn && resetFn && pictureFn; }
    // What init answers, whether the LCD is there, how many pictures to refuse
    // next, and the button code held down (0: none).
    void set(bool accepts, bool connected, int refuseNext = 0, int held = 0) { setFn(accepts, connected, refuseNext, held); }
    StandinCounts counts() const {
        StandinCounts c{};
        readFn(&c);
        return c;
    }
    bool monoOk() const { return setMonoFn && readMonoFn && monoPictureFn; }
    // Whether the mono LCD is plugged in, how many of its pictures to refuse
    // next, and its button code held down (0: none).
    void setMono(bool connected, int refuseNext = 0, int held = 0) { setMonoFn(connected, refuseNext, held); }
    StandinMonoCounts monoCounts() const {
        StandinMonoCounts c{};
        readMonoFn(&c);
        return c;
    }
    std::vector<BYTE> lastMonoPicture() const {
        const BYTE* p = monoPictureFn();
        return std::vector<BYTE>(p, p + Tiravo::MonoPixelBytes);
    }
    // The last picture the LCD was handed.
    std::vector<BYTE> lastPicture() const {
        const BYTE* p = pictureFn();
        return std::vector<BYTE>(p, p + Tiravo::LcdPixelBytes);
    }

private:
    using PictureFn = const BYTE*(__cdecl*)();
    using SetFn = void(__cdecl*)(bool, bool, int, int);
    using ReadFn = void(__cdecl*)(StandinCounts*);
    using ResetFn = void(__cdecl*)();
    using SetMonoFn = void(__cdecl*)(bool, int, int);
    using ReadMonoFn = void(__cdecl*)(StandinMonoCounts*);
    testsupport::LcdRegistration registration;
    std::wstring path;
    Tiravo::UniqueModule module;
    SetFn setFn = nullptr;
    ReadFn readFn = nullptr;
    ResetFn resetFn = nullptr;
    PictureFn pictureFn = nullptr;
    SetMonoFn setMonoFn = Tiravo::procAddress<SetMonoFn>(module.get(), "StandinSetMono");
    ReadMonoFn readMonoFn = Tiravo::procAddress<ReadMonoFn>(module.get(), "StandinReadMono");
    PictureFn monoPictureFn = Tiravo::procAddress<PictureFn>(module.get(), "StandinLastMonoPicture");
};

}  // namespace
