#pragma once
// The mono LCD's pages and what its four buttons do among them (the rules
// are in MonoPage.h), and the picture they make.

#include "MonoPage.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace Tiravo {

class App;
class Canvas;

class MonoLcd {
public:
    explicit MonoLcd(App& app);
    ~MonoLcd();
    MonoLcd(const MonoLcd&) = delete;
    MonoLcd& operator=(const MonoLcd&) = delete;

    // Takes ownership. The first view page is shown first; the first menu
    // is the one button 3 opens.
    void add(std::unique_ptr<MonoPage> page);
    void setLabelPainter(MonoLabelPainter painter) { labelPainter = painter; }
    bool empty() const { return views.empty(); }
    void loadResources(Canvas* canvas);

    // One frame: the buttons' move, every page's update, the shown page's
    // draw and the picture. False ends the program after the frame.
    bool frame(const MonoButtons& buttons, int64_t nowMs);

    MonoPage* find(const std::wstring& name) const;
    // The page shown; null without pages.
    MonoPage* active() const;
    // The picture of the last frame, and its version: a new version is a
    // picture that differs from the one before.
    const BYTE* picture() const { return bytes.data(); }
    uint64_t pictureVersion() const { return version; }
    bool labelsShown() const { return composedLabels; }

    // Pages destroyed while GDI+ still runs.
    void clear();

private:
    void navigate(const MonoButtons& buttons, bool& running);
    void apply(const MonoChoice& choice, bool& running);
    void show(MonoPage* next);
    void compose(bool labels);

    App& app;
    std::vector<std::unique_ptr<MonoPage>> pages;
    std::vector<MonoPage*> views;
    MonoPage* firstMenu = nullptr;
    size_t view = 0;
    // Menus open above the view page, innermost last.
    std::vector<MonoPage*> menus;
    MonoLabelPainter labelPainter = nullptr;
    // The end of the labels of the last press; none before the first.
    int64_t labelsUntil = std::numeric_limits<int64_t>::min();

    std::unique_ptr<MonoSurface> output;  // a page's picture with the labels over it
    std::vector<BYTE> bytes = std::vector<BYTE>(MonoPixelBytes);
    std::vector<BYTE> composing = std::vector<BYTE>(MonoPixelBytes);
    uint64_t version = 0;
    const MonoPage* composedPage = nullptr;
    uint64_t composedChanges = 0;
    bool composedLabels = false;
};

}  // namespace Tiravo
