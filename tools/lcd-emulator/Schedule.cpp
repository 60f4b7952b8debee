#include "Schedule.h"

#include "Buttons.h"
#include "Text.h"

namespace LcdEmu {
namespace {

// Frame numbers start at 1; 18 digits keep the value far from overflow.
bool parseFrame(std::wstring_view text, uint64_t& frame) {
    text = trim(text);
    if (text.empty() || text.size() > 18) return false;
    uint64_t value = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9') return false;
        value = value * 10 + static_cast<uint64_t>(c - L'0');
    }
    if (value == 0) return false;
    frame = value;
    return true;
}

int buttonNamed(std::wstring_view name) {
    std::wstring lower = asciiLower(trim(name));
    for (int i = 0; i < buttonCount; ++i)
        if (lower == buttons[i].name) return i;
    return -1;
}

}  // namespace

bool Schedule::parseItem(std::wstring_view text, Item& item) {
    size_t at = text.find(L'@');
    if (at == std::wstring_view::npos || text.find(L'@', at + 1) != std::wstring_view::npos) return false;

    item.buttons = 0;
    std::wstring_view names = text.substr(0, at);
    for (;;) {
        size_t plus = names.find(L'+');
        int button = buttonNamed(names.substr(0, plus));
        if (button < 0) return false;
        item.buttons |= 1u << button;
        if (plus == std::wstring_view::npos) break;
        names.remove_prefix(plus + 1);
    }

    std::wstring_view range = text.substr(at + 1);
    size_t dash = range.find(L'-');
    if (!parseFrame(range.substr(0, dash), item.first)) return false;
    if (dash == std::wstring_view::npos) {
        item.last = item.first;
        return true;
    }
    return parseFrame(range.substr(dash + 1), item.last) && item.last >= item.first;
}

Schedule Schedule::parse(std::wstring_view text, std::vector<std::wstring>& bad) {
    Schedule schedule;
    while (!text.empty()) {
        size_t end = text.find_first_of(L",;");
        std::wstring_view part = trim(text.substr(0, end));
        // Empty items, as from a trailing comma, are simply nothing.
        if (!part.empty()) {
            Item item{};
            if (parseItem(part, item))
                schedule.items_.push_back(item);
            else
                bad.emplace_back(part);
        }
        if (end == std::wstring_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return schedule;
}

bool Schedule::isDown(int button, uint64_t frame) const {
    for (const Item& item : items_)
        if ((item.buttons & (1u << button)) && frame >= item.first && frame <= item.last) return true;
    return false;
}

}  // namespace LcdEmu
