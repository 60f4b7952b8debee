#include "AudioDevicePage.h"

#include "App.h"
#include "Canvas.h"
#include "MenuDrawing.h"
#include "SystemInfo.h"
#include "Transition.h"

AudioDevicePage::AudioDevicePage(Tiravo::App* app, SystemInfo* info)
    : Tiravo::Page(L"Active Audio Device", app), info(info) {
    countChanges();
}

void AudioDevicePage::loadResources(Tiravo::Canvas* canvas) {
    background = canvas->loadImage(menu::backgroundId, false);
}

void AudioDevicePage::onActivate() {
    // Listed once per visit: devices that come and go meanwhile show next time.
    activeIndex = 0;
    int defaultIndex = 0;
    info->listOutputDevices(devices, defaultIndex);
    activeIndex = defaultIndex;
    selectedIndex = activeIndex;
    names.clear();
    for (const auto& device : devices) names.push_back(device.name);
}

bool AudioDevicePage::update(bool, const Tiravo::ButtonState*) { return true; }

void AudioDevicePage::draw(Tiravo::Canvas*, const Tiravo::ButtonState* buttons) {
    const int32_t count = static_cast<int32_t>(devices.size());
    // The first check that holds decides the frame; Left does nothing here.
    if (buttons->menu || buttons->cancel) {
        app->switchPage(app->getMainPage(), Tiravo::SlideFromTop);
        return;
    }
    if (buttons->right) {
        app->switchPage(app->findPage(L"options"), Tiravo::SlideFromRight);
        return;
    }
    if (buttons->down) {
        if (selectedIndex < count - 1) ++selectedIndex;
    } else if (buttons->up) {
        if (selectedIndex > 0) --selectedIndex;
    } else if (buttons->ok) {
        // With no device under the cursor there is nothing to make the default.
        if (selectedIndex >= 0 && selectedIndex < count)
            info->setDefaultOutputDevice(devices[static_cast<size_t>(selectedIndex)].id);
        app->switchPage(app->getMainPage(), Tiravo::SlideFromTop);
        return;
    }

    if (painter.draw(surface.get(), *graphics, background, names, selectedIndex, activeIndex)) surfaceChanged();
}
