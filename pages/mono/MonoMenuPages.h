#pragma once

#include "MonoPage.h"
#include "MonoRaster.h"
#include "SystemStats.h"

#include <string>
#include <vector>

class SystemInfo;

namespace mono {

// A menu's picture: the title over a line, and four rows of which the
// selected one is lit. A longer list scrolls with the selection, the title
// then showing where in it the selection is ("2/7").
class MenuPicture {
public:
    static constexpr int rows = 4;
    static constexpr int firstRowTop = 10, rowStep = 8;

    // True when the picture changed (and the surface got it).
    bool draw(Gdiplus::Bitmap* surface, const std::wstring& title, const std::vector<std::wstring>& items,
              int selected, int marked);
    int top() const { return topRow; }

private:
    bool drawnOnce = false;
    std::wstring shownTitle;
    std::vector<std::wstring> shownItems;
    int shownSelected = -1, shownMarked = -1;
    int topRow = 0;
    Raster picture;
};

// The mono LCD's options: the audio device menu, About, Settings and the
// end of the program, the last item.
class OptionsMenu : public Tiravo::MonoPage {
public:
    explicit OptionsMenu(Tiravo::App* app);
    static constexpr const wchar_t* pageName = L"mono options";

    bool update(bool isActive, const Tiravo::MonoButtons& buttons) override;
    void draw(const Tiravo::MonoButtons& buttons) override;
    bool isMenu() const override { return true; }
    std::vector<std::wstring> menuItems() const override { return items; }
    Tiravo::MonoChoice choose(int index) override;
    Tiravo::MonoLabels buttonLabels() const override;

private:
    std::vector<std::wstring> items;
    MenuPicture picture;
};

// Makes another active output device the Windows default, the one in use
// marked.
class AudioDeviceMenu : public Tiravo::MonoPage {
public:
    AudioDeviceMenu(Tiravo::App* app, SystemInfo* info);
    static constexpr const wchar_t* pageName = L"mono audio devices";

    void onActivate() override;
    bool update(bool isActive, const Tiravo::MonoButtons& buttons) override;
    void draw(const Tiravo::MonoButtons& buttons) override;
    bool isMenu() const override { return true; }
    std::vector<std::wstring> menuItems() const override { return names; }
    Tiravo::MonoChoice choose(int index) override;
    Tiravo::MonoLabels buttonLabels() const override;

    int activeIndex() const { return active; }

private:
    std::vector<AudioEndpointEntry> devices;
    std::vector<std::wstring> names;  // the rows, kept with the list
    int active = -1;
    MenuPicture picture;
    SystemInfo* info;
};

}  // namespace mono
