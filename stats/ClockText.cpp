#include "ClockText.h"

namespace {

const wchar_t* const monthNames[12] = {
    L"January", L"February", L"March",    L"April",   L"May",      L"June",
    L"July",    L"August",  L"September", L"October", L"November", L"December",
};

std::wstring twoDigits(int value) {
    std::wstring text = std::to_wstring(value);
    return value < 10 ? L"0" + text : text;
}

}  // namespace

std::wstring formatClockText(const std::tm& time) {
    // A failed _localtime64_s leaves -1 in every field: no time to show.
    if (time.tm_mon < 0 || time.tm_mon > 11 || time.tm_mday < 1 || time.tm_mday > 31 || time.tm_hour < 0 ||
        time.tm_hour > 23 || time.tm_min < 0 || time.tm_min > 59 || time.tm_sec < 0 || time.tm_sec > 60 ||
        time.tm_year < -1900)
        return {};
    int hour = time.tm_hour;
    const wchar_t* suffix = hour < 12 ? L" AM" : L" PM";
    if (hour == 0)
        hour = 12;
    else if (hour > 12)
        hour -= 12;

    std::wstring text;
    text.reserve(40);
    text += std::to_wstring(time.tm_mday);
    text += L' ';
    text += monthNames[time.tm_mon];
    text += L' ';
    text += std::to_wstring(time.tm_year + 1900);
    text += L"   ";
    text += std::to_wstring(hour);
    text += L':';
    text += twoDigits(time.tm_min);
    text += L':';
    text += twoDigits(time.tm_sec);
    text += L' ';
    text += suffix;
    return text;
}
