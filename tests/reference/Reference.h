#pragma once
// The applet's pictures made the straightforward way: every drawing object
// created and released per frame, every image and text drawn, both graphs
// column by column, the canvas exported through a GDI bitmap. The program's
// own frames are checked against it and measured beside it.
//
// It shares the running application's collector and image cache, but has
// its own pages, surfaces, canvas, slide state and export. It also uses a few
// pieces of the program itself, each with independent tests of its own: the
// figure texts with the temperature unit (FigureText), the warning levels and
// colours (Warning), the clock's texts (ClockText), the date fitted to the
// band (DateFit), the frame blend with its table (blendImages),
// the slide offsets (transitionOffsets), the framework's drawing settings
// with the text rendering hint (applyRenderingSettings) and the literal
// history graph (Canvas::drawHistoryGraph), and for the More figures
// page the texts and graph heights of the rate arithmetic (Rates). A fault
// in one of those is not seen by comparing against the reference.

#include "ButtonState.h"

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include <windows.h>
#include <gdiplus.h>

class Pendravine;

namespace reference {

class Page;

// A menu page's picture drawn over what the target holds: the background
// (when there is one), the arrow, the title, and each row's fill and name.
void drawMenu(Gdiplus::Graphics& target, Gdiplus::Bitmap* background, bool leftArrow, const wchar_t* title,
              const std::vector<std::wstring>& rows, int32_t selected, int32_t marked);

class Applet {
public:
    explicit Applet(Pendravine* app);
    ~Applet();
    Applet(const Applet&) = delete;
    Applet& operator=(const Applet&) = delete;

    // One frame as the frame loop makes it, without its sleep. With effects
    // false the volume, microphone, default device and screenshot requests
    // are left to the program running alongside over the same collector.
    // False once a page asked to end.
    bool frame(const Tiravo::ButtonState& buttons, bool effects);

    Gdiplus::Bitmap* canvas() const { return canvasBitmap.get(); }
    const BYTE* exported() const { return lastExport.get(); }
    Gdiplus::Bitmap* surface(const std::wstring& page) const;
    bool isTransitioning() const { return transitioning; }

    // For the pages.
    void switchPage(Page* next, int32_t type);
    Page* findPage(const std::wstring& name) const;
    Page* mainPage() const { return pages.front().get(); }
    Pendravine* application() const { return app; }
    bool effects() const { return withEffects; }
    void saveScreenshot();

private:
    void compose(Gdiplus::Bitmap* current, Gdiplus::Bitmap* previous, float progress, int32_t type);
    std::unique_ptr<BYTE[]> toLcdPixels();

    Pendravine* app;
    std::unique_ptr<Gdiplus::Bitmap> canvasBitmap;
    std::unique_ptr<Gdiplus::Graphics> canvasGraphics;
    std::vector<std::unique_ptr<Page>> pages;
    Page* active = nullptr;
    Page* previous = nullptr;
    int32_t transitionType = 3;
    float transitionProgress = 1.0f;
    bool transitioning = false;
    bool withEffects = true;
    Tiravo::ButtonState frameButtons{};
    std::unique_ptr<BYTE[]> lastExport;
};

}  // namespace reference
