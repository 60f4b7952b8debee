#pragma once

#include "Page.h"

#include <cstdint>

// A plain first page that proves the road from the entry to the LCD: a solid
// picture with the frame number and the buttons held. Cancel ends the program.
class BringUpPage : public Tiravo::Page {
public:
    explicit BringUpPage(Tiravo::App* app);

    void loadResources(Tiravo::Canvas* canvas) override;
    bool update(bool isActive, const Tiravo::ButtonState* buttons) override;
    void draw(Tiravo::Canvas* canvas, const Tiravo::ButtonState* buttons) override;

private:
    uint64_t frame = 0;
};
