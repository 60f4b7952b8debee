#pragma once
// The look both menu pages share: the grey background, an arrow to the next
// page, a centred title and rows of 29 pixels under the title bar.

#include "Raster.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <windows.h>
#include <gdiplus.h>

namespace menu {

constexpr uint64_t backgroundId = 304;

enum class Arrow { Left, Right };

// Top of a row: the first starts at the title bar's lower edge (36), the
// others follow at 40 + 29 i.
int32_t rowTop(size_t row);

// Draws a menu page on its surface. The picture depends only on the rows,
// the cursor and the mark, so it is drawn again only when one of them
// changed: background, arrow and title once by GDI+, the rows in pixel
// memory with each row text's coverage kept until the text changes. Without
// a background nothing opaque lies below, and every frame is drawn by GDI+.
class Painter {
public:
    Painter(Arrow arrow, std::wstring title);
    ~Painter();
    Painter(const Painter&) = delete;
    Painter& operator=(const Painter&) = delete;

    // The selected row is light cyan unless it is the marked one, which is
    // teal (the audio device in use); -1 marks none. True when it drew.
    bool draw(Gdiplus::Bitmap* surface, Gdiplus::Graphics& graphics, Gdiplus::Bitmap* background,
              const std::vector<std::wstring>& rows, int32_t selected, int32_t marked);

private:
    // The arrow and the title by GDI+.
    void drawHead(Gdiplus::Graphics& graphics);

    struct Row {
        std::wstring text;
        bool recorded = false;
        Tiravo::Coverage coverage;
    };

    Arrow arrow;
    std::wstring title;
    std::unique_ptr<Gdiplus::FontFamily> arial;
    std::unique_ptr<Gdiplus::Font> font;
    std::unique_ptr<Gdiplus::StringFormat> rowFormat;
    std::unique_ptr<Tiravo::Recorder> recorder;
    Tiravo::Picture head;  // background, arrow and title
    bool headMade = false;
    Tiravo::Picture work;
    std::vector<Row> rowTexts;

    bool drawnOnce = false;
    std::vector<std::wstring> shownRows;
    int32_t shownSelected = 0, shownMarked = 0;
};

}  // namespace menu
