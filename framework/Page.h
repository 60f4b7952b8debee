#pragma once

#include "ButtonState.h"

#include <memory>
#include <string>

#include <windows.h>
#include <gdiplus.h>

namespace Tiravo {

class App;
class Canvas;

// Base of every LCD page. Each page draws on its own 320 x 240 surface; the
// framework composes the active one onto the canvas.
class Page {
public:
    // GDI+ must be running: construct pages after the application base.
    Page(std::wstring name, App* app);
    virtual ~Page();
    Page(const Page&) = delete;
    Page& operator=(const Page&) = delete;

    // May run more than once (the main page gets it twice).
    virtual void loadResources(Canvas* canvas) = 0;
    virtual void onActivate() {}
    virtual void onDeactivate() {}
    // Every frame for every page; false ends the program after the frame.
    virtual bool update(bool isActive, const ButtonState* buttons) = 0;
    // Every frame for the active page, right after its update.
    virtual void draw(Canvas* canvas, const ButtonState* buttons) = 0;

    const std::wstring& getName() const { return name; }
    Gdiplus::Bitmap* getSurface() const { return surface.get(); }

    // A page that counts the changes of its surface lets the frame loop keep
    // the last picture while the count stands; others are composed every frame.
    bool countsChanges() const { return changeCounting; }
    uint64_t surfaceChanges() const { return changeCount; }

protected:
    void countChanges() { changeCounting = true; }
    void surfaceChanged() { ++changeCount; }

    std::wstring name;
    App* app;
    std::unique_ptr<Gdiplus::Bitmap> surface;
    std::unique_ptr<Gdiplus::Graphics> graphics;

private:
    bool changeCounting = false;
    uint64_t changeCount = 0;
};

}  // namespace Tiravo
