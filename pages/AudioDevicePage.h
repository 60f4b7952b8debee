#pragma once

#include "MenuDrawing.h"
#include "Page.h"
#include "SystemStats.h"

#include <cstdint>
#include <string>
#include <vector>

class SystemInfo;

// Makes another active output device the Windows default from the LCD.
class AudioDevicePage : public Tiravo::Page {
public:
    AudioDevicePage(Tiravo::App* app, SystemInfo* info);

    void loadResources(Tiravo::Canvas* canvas) override;
    void onActivate() override;
    bool update(bool isActive, const Tiravo::ButtonState* buttons) override;
    void draw(Tiravo::Canvas* canvas, const Tiravo::ButtonState* buttons) override;

    int32_t getSelectedIndex() const { return selectedIndex; }
    int32_t getActiveIndex() const { return activeIndex; }
    const std::vector<AudioEndpointEntry>& getDevices() const { return devices; }

private:
    int32_t selectedIndex = 0;
    int32_t activeIndex = 0;
    std::vector<AudioEndpointEntry> devices;
    std::vector<std::wstring> names;  // the rows, kept with the list
    Gdiplus::Bitmap* background = nullptr;
    menu::Painter painter{menu::Arrow::Right, L"Active Audio Device"};
    SystemInfo* info;
};
