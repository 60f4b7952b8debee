#pragma once

#include "Clock.h"

#include <cstdint>
#include <string>

// A line made from the local time, which shows whole seconds: made again only
// when the wall clock's second or the line's form changes, not every frame.
class SecondLine {
public:
    template <typename Make>
    const std::wstring& get(int form, Make make) {
        const int64_t second = Tiravo::clock().wallSeconds();
        if (!made || second != madeSecond || form != madeForm) {
            text = make();
            made = true;
            madeSecond = second;
            madeForm = form;
        }
        return text;
    }

private:
    bool made = false;
    int64_t madeSecond = 0;
    int madeForm = 0;
    std::wstring text;
};
