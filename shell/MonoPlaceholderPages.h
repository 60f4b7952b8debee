#pragma once
// Plain pages for the mono LCD: a page of the main figures, a second one, and
// the options menu, enough to use the LCD until its own designed pages come.

#include "MonoPage.h"

#include <cstdint>
#include <deque>
#include <string>

class SystemInfo;

// The processor's load as a history of bars, memory and the time; or, as
// the second page, the graphics card's load and temperature.
class MonoFiguresPlaceholder : public Tiravo::MonoPage {
public:
    enum class Figures { Processor, Graphics };
    static constexpr const wchar_t* processorName = L"mono placeholder";
    static constexpr const wchar_t* graphicsName = L"mono placeholder 2";

    MonoFiguresPlaceholder(Tiravo::App* app, SystemInfo* info, Figures figures);

    bool update(bool isActive, const Tiravo::MonoButtons& buttons) override;
    void draw(const Tiravo::MonoButtons& buttons) override;

private:
    SystemInfo* info;
    Figures figures;
    uint64_t seenCycles = ~uint64_t{0};     // drawn
    uint64_t sampledCycles = ~uint64_t{0};  // in the history
    std::wstring shownTime;
    std::deque<int32_t> history;
    // Made once: a font costs far more to make than to draw with.
    Gdiplus::FontFamily arial{L"Arial"};
    Gdiplus::Font font{&arial, 11, Gdiplus::FontStyleRegular, Gdiplus::UnitPixel};
};

// About, Settings and Exit Applet.
class MonoOptionsPlaceholder : public Tiravo::MonoPage {
public:
    static constexpr const wchar_t* pageName = L"mono placeholder options";

    explicit MonoOptionsPlaceholder(Tiravo::App* app);

    bool isMenu() const override { return true; }
    std::vector<std::wstring> menuItems() const override;
    Tiravo::MonoChoice choose(int index) override;
    bool update(bool, const Tiravo::MonoButtons&) override { return true; }
    void draw(const Tiravo::MonoButtons& buttons) override;

private:
    int drawnIndex = -1;
    Gdiplus::FontFamily arial{L"Arial"};
    Gdiplus::Font font{&arial, 11, Gdiplus::FontStyleRegular, Gdiplus::UnitPixel};
};
