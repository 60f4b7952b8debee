#pragma once

#include "MenuDrawing.h"
#include "Page.h"

#include <cstdint>
#include <string>
#include <vector>

// The LCD's own menu: About, Settings and the end of the program, the only
// way to them while the keyboard's display is in use.
class OptionsPage : public Tiravo::Page {
public:
    explicit OptionsPage(Tiravo::App* app);

    void loadResources(Tiravo::Canvas* canvas) override;
    void onActivate() override;
    bool update(bool isActive, const Tiravo::ButtonState* buttons) override;
    void draw(Tiravo::Canvas* canvas, const Tiravo::ButtonState* buttons) override;

    int32_t getSelectedIndex() const { return selectedIndex; }

private:
    int32_t selectedIndex = 0;
    std::vector<std::wstring> items;
    Gdiplus::Bitmap* background = nullptr;
    menu::Painter painter{menu::Arrow::Left, L"Options"};
    bool exitRequested = false;
};
