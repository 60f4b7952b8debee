#include "OptionsPage.h"

#include "App.h"
#include "Canvas.h"
#include "MenuDrawing.h"
#include "Transition.h"

namespace {

enum Row : int32_t { About = 0, Settings = 1, ExitApplet = 2 };

}  // namespace

OptionsPage::OptionsPage(Tiravo::App* app)
    : Tiravo::Page(L"options", app), items{L"About", L"Settings", L"Exit Applet"} {
    countChanges();
}

void OptionsPage::loadResources(Tiravo::Canvas* canvas) { background = canvas->loadImage(menu::backgroundId, false); }

void OptionsPage::onActivate() { selectedIndex = 0; }

bool OptionsPage::update(bool, const Tiravo::ButtonState*) { return !exitRequested; }

void OptionsPage::draw(Tiravo::Canvas*, const Tiravo::ButtonState* buttons) {
    // The first check that holds decides the frame.
    if (buttons->menu) {
        app->switchPage(app->getMainPage(), Tiravo::SlideFromTop);
        return;
    }
    if (buttons->cancel || buttons->left) {
        app->switchPage(app->findPage(L"Active Audio Device"), Tiravo::SlideFromLeft);
        return;
    }
    if (buttons->down) {
        if (selectedIndex < static_cast<int32_t>(items.size()) - 1) ++selectedIndex;
    } else if (buttons->up) {
        if (selectedIndex > 0) --selectedIndex;
    } else if (buttons->ok) {
        // The box or dialog runs its own loop; the LCD stands still meanwhile.
        if (selectedIndex == About)
            app->onMenuCommand(Tiravo::CommandAbout);
        else if (selectedIndex == Settings)
            app->onMenuCommand(Tiravo::CommandSettings);
        else if (selectedIndex == ExitApplet)
            exitRequested = true;
        app->switchPage(app->getMainPage(), Tiravo::SlideFromTop);
        return;
    }
    if (painter.draw(surface.get(), *graphics, background, items, selectedIndex, -1)) surfaceChanged();
}
