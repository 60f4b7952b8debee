/*
 * Turns presses of the mono buttons into moves among view pages and menus, and the page then shown
 * into a versioned picture. frame drives it: navigate picks the action, apply carries out a menu's
 * choice, the pages update, the shown one draws and compose stores the result. The page shown is
 * derived, not stored: the innermost open menu, or the current view when no menu is open.
 */
#include "MonoLcd.h"

#include "App.h"

#include <algorithm>
#include <cstring>

namespace Tiravo {

MonoLcd::MonoLcd(App& app) : app(app) {}

MonoLcd::~MonoLcd() = default;

// Raw pointers into the pages go before the pages themselves. composedPage goes too, or a later
// page at the same address could pass for the one last composed.
void MonoLcd::clear() {
    menus.clear();
    views.clear();
    firstMenu = nullptr;
    composedPage = nullptr;
    output.reset();
    pages.clear();
}

void MonoLcd::add(std::unique_ptr<MonoPage> page) {
    MonoPage* added = page.get();
    pages.push_back(std::move(page));
    if (!added->isMenu()) {
        views.push_back(added);
        // The first view is on show without a call of show, so it is activated here.
        if (views.size() == 1 && menus.empty()) added->onActivate();
    } else if (!firstMenu) {
        firstMenu = added;
    }
}

void MonoLcd::loadResources(Canvas* canvas) {
    for (auto& page : pages) page->loadResources(canvas);
}

MonoPage* MonoLcd::find(const std::wstring& name) const {
    for (const auto& page : pages)
        if (page->getName() == name) return page.get();
    return nullptr;
}

MonoPage* MonoLcd::active() const {
    if (!menus.empty()) return menus.back();
    return views.empty() ? nullptr : views[view];
}

// Call this before changing view or menus: active() must still name the page being left.
void MonoLcd::show(MonoPage* next) {
    MonoPage* left = active();
    if (next == left) return;
    if (left) left->onDeactivate();
    if (next->isMenu()) next->select(0);
    next->onActivate();
}

bool MonoLcd::frame(const MonoButtons& buttons, int64_t nowMs) {
    bool running = true;
    // With a view present, active() is not null for the rest of the frame.
    if (views.empty()) return running;
    if (buttons.anyPressed()) {
        labelsUntil = nowMs + MonoLabelsMs;
    }
    navigate(buttons, running);
    MonoPage* shown = active();
    // No early exit: when one page ends the program, the others still get their update.
    for (auto& page : pages)
        if (!page->update(page.get() == shown, buttons)) running = false;
    shown->draw(buttons);
    bool labels = labelPainter && nowMs < labelsUntil;
    compose(labels);
    return running;
}

void MonoLcd::navigate(const MonoButtons& buttons, bool& running) {
    MonoPage* shown = active();
    // One button acts per frame, the leftmost pressed.
    int button = -1;
    for (int i = 0; i < MonoButtonCount && button < 0; ++i)
        if (buttons.pressed(i)) button = i;
    if (button < 0) return;

    if (!shown->isMenu()) {
        size_t count = views.size();
        switch (button) {
        case MonoPrevious:
        case MonoNext: {
            // Adding count first keeps the unsigned index from wrapping: with 3 views, previous
            // from 0 is (0 + 3 - 1) % 3 = 2.
            size_t next = button == MonoNext ? (view + 1) % count : (view + count - 1) % count;
            show(views[next]);
            view = next;
            break;
        }
        case MonoOk:
            shown->ok();
            break;
        case MonoMenu:
            if (firstMenu) {
                show(firstMenu);
                menus.push_back(firstMenu);
            }
            break;
        }
        return;
    }
    // An empty menu has count 0, which would break the remainder and the clamp below; only the
    // menu button acts there.
    int count = static_cast<int>(shown->menuItems().size());
    switch (button) {
    case MonoPrevious:
    case MonoNext:
        // Round at both ends: up from the first item is the last.
        if (count > 0) shown->select((shown->selectedIndex() + (button == MonoNext ? 1 : count - 1)) % count);
        break;
    case MonoOk:
        if (count > 0) apply(shown->choose(std::clamp(shown->selectedIndex(), 0, count - 1)), running);
        break;
    case MonoMenu:
        apply(MonoChoice::back(), running);
        break;
    }
}

void MonoLcd::apply(const MonoChoice& choice, bool& running) {
    // However many levels close, only the page left and the page landed on are told; menus in
    // between hear nothing.
    auto back = [this](size_t levels) {
        MonoPage* left = active();
        levels = std::min(levels, menus.size());
        menus.resize(menus.size() - levels);
        MonoPage* next = active();
        if (next != left) {
            left->onDeactivate();
            next->onActivate();
        }
    };
    switch (choice.kind) {
    case MonoChoice::Kind::Stay:
        break;
    case MonoChoice::Kind::Back:
        back(1);
        break;
    case MonoChoice::Kind::Open:
        if (MonoPage* next = find(choice.page); next && next->isMenu()) {
            show(next);
            menus.push_back(next);
        }
        break;
    case MonoChoice::Kind::Command:
        // The menus close before the command runs, so the view page is already active while a
        // dialog is open.
        back(menus.size());
        // A box or dialog with a loop of its own: the LCDs stand still meanwhile.
        app.onMenuCommand(choice.command);
        app.markFrameTimeStale();
        break;
    case MonoChoice::Kind::Exit:
        running = false;
        break;
    }
}

void MonoLcd::compose(bool labels) {
    const MonoPage* shown = active();
    // A page that does not count its changes is composed every frame.
    bool unchanged = shown == composedPage && shown->countsChanges() &&
                     shown->surfaceChanges() == composedChanges && labels == composedLabels;
    if (unchanged) return;
    composedPage = shown;
    composedChanges = shown->surfaceChanges();
    composedLabels = labels;
    if (labels) {
        if (!output) output = std::make_unique<MonoSurface>();
        output->copyFrom(shown->getSurface());
        labelPainter(*output, shown->buttonLabels());
        output->exportTo(composing.data());
    } else {
        shown->getSurface().exportTo(composing.data());
    }
    // A page that redrew the same picture makes no new version.
    if (version != 0 && std::memcmp(composing.data(), bytes.data(), MonoPixelBytes) == 0) return;
    // The swap moves the picture to the other buffer, so a pointer taken from picture() earlier no
    // longer shows the latest one. The first picture becomes version 1 even if it is all zeros.
    bytes.swap(composing);
    ++version;
}

}  // namespace Tiravo
