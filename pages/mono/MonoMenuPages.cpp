/*
 * Two list menus, the options and the choice of audio output device, which share one way of
 * drawing. The framework asks a page to draw; MenuPicture compares the request with what it drew
 * last and reports whether the surface changed, and only then does the page call surfaceChanged. A
 * button's choice comes back through choose as an action for the framework to carry out. The
 * device menu fills its list when it is activated, so drawing and choosing work on that list until
 * the next visit.
 */
#include "MonoMenuPages.h"

#include "App.h"
#include "MonoFont.h"
#include "MonoLabels.h"
#include "MonoText.h"
#include "SystemInfo.h"

namespace mono {

namespace {

constexpr int textLeft = 2, markLeft = 1, markedTextLeft = 7;

}  // namespace

// Returns false and leaves the surface alone when the title, items, cursor, mark and scroll
// position are all those of the last drawing. A marked index outside the list, such as -1, means
// no mark.
bool MenuPicture::draw(Gdiplus::Bitmap* surface, const std::wstring& title, const std::vector<std::wstring>& items,
                       int selected, int marked) {
    const int count = static_cast<int>(items.size());
    const int top = scrolledTop(topRow, selected, count, rows);
    if (drawnOnce && top == topRow && selected == shownSelected && marked == shownMarked && title == shownTitle &&
        items == shownItems)
        return false;
    topRow = top;

    Raster& r = picture;
    r.clear();
    r.text(textLeft, 0, title);
    if (count > rows) {
        r.text(width - 1, 0, std::to_wstring(selected + 1) + L"/" + std::to_wstring(count), Align::Right);
    }
    r.fill(0, firstRowTop - 2, width, 1);
    if (count == 0) r.text(textLeft, firstRowTop + 1, L"None");
    // With a mark anywhere in the list every row's text moves right to column 7, so the names stay
    // aligned while the marked row scrolls out of view.
    const bool anyMarked = marked >= 0 && marked < count;
    for (int row = 0; row < rows && top + row < count; ++row) {
        const int index = top + row, y = firstRowTop + row * rowStep;
        const bool lit = index == selected;
        // The bar is one pixel taller than the row step and reaches the top line of the next row,
        // which is free because text starts at y + 1.
        if (lit) r.fill(0, y, width, rowStep + 1);
        const int left = anyMarked ? markedTextLeft : textLeft;
        if (index == marked) r.text(markLeft, y + 1, L"\x2022", Align::Left, !lit);
        r.text(left, y + 1, fitText(items[static_cast<size_t>(index)], width - left - 1), Align::Left, !lit);
    }
    r.writeTo(surface);
    drawnOnce = true;
    shownTitle = title;
    shownItems = items;
    shownSelected = selected;
    shownMarked = marked;
    return true;
}

OptionsMenu::OptionsMenu(Tiravo::App* app)
    : Tiravo::MonoPage(pageName, app), items{L"Audio device", L"About", L"Settings", L"Exit Applet"} {
    countChanges();
}

bool OptionsMenu::update(bool, const Tiravo::MonoButtons&) { return true; }

void OptionsMenu::draw(const Tiravo::MonoButtons&) {
    if (picture.draw(surface.bitmap(), L"Options", items, selectedIndex(), -1)) surfaceChanged();
}

Tiravo::MonoLabels OptionsMenu::buttonLabels() const { return menuLabels(); }

Tiravo::MonoChoice OptionsMenu::choose(int index) {
    // The cases follow the order of items in the constructor; a changed order there has to be
    // matched here.
    switch (index) {
    case 0: return Tiravo::MonoChoice::open(AudioDeviceMenu::pageName);
    case 1: return Tiravo::MonoChoice::run(Tiravo::CommandAbout);
    case 2: return Tiravo::MonoChoice::run(Tiravo::CommandSettings);
    case 3: return Tiravo::MonoChoice::exit();
    default: return Tiravo::MonoChoice::stay();
    }
}

AudioDeviceMenu::AudioDeviceMenu(Tiravo::App* app, SystemInfo* info)
    : Tiravo::MonoPage(pageName, app), info(info) {
    countChanges();
}

void AudioDeviceMenu::onActivate() {
    // Listed once per visit: devices that come and go meanwhile show next time.
    int defaultIndex = -1;
    info->listOutputDevices(devices, defaultIndex);
    names.clear();
    // One name per device, in the same order, so the cursor's index is valid for both lists.
    for (const auto& device : devices) names.push_back(device.name.empty() ? L"?" : device.name);
    active = defaultIndex >= 0 && defaultIndex < static_cast<int>(devices.size()) ? defaultIndex : -1;
    select(active >= 0 ? active : 0);
}

bool AudioDeviceMenu::update(bool, const Tiravo::MonoButtons&) { return true; }

void AudioDeviceMenu::draw(const Tiravo::MonoButtons&) {
    if (picture.draw(surface.bitmap(), L"Audio device", names, selectedIndex(), active)) surfaceChanged();
}

Tiravo::MonoLabels AudioDeviceMenu::buttonLabels() const { return menuLabels(); }

Tiravo::MonoChoice AudioDeviceMenu::choose(int index) {
    // With no device under the cursor there is nothing to make the default.
    if (index >= 0 && index < static_cast<int>(devices.size())) {
        info->setDefaultOutputDevice(devices[static_cast<size_t>(index)].id);
        active = index;
    }
    return Tiravo::MonoChoice::back();
}

}  // namespace mono
