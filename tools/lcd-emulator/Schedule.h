#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace LcdEmu {

// Scripted button presses by frame, from text such as "down@3, ok+menu@5-7".
class Schedule {
public:
    // Items that do not parse are left out and their text added to bad.
    static Schedule parse(std::wstring_view text, std::vector<std::wstring>& bad);

    bool isDown(int button, uint64_t frame) const;

private:
    struct Item {
        unsigned buttons;  // bit i: buttons[i] in Buttons.h
        uint64_t first;
        uint64_t last;
    };
    static bool parseItem(std::wstring_view text, Item& item);

    std::vector<Item> items_;
};

}  // namespace LcdEmu
