#include "ClockText.h"

#include <windows.h>

#include <algorithm>

namespace {

const wchar_t* const monthNames[12] = {
    L"January", L"February", L"March",    L"April",   L"May",      L"June",
    L"July",    L"August",  L"September", L"October", L"November", L"December",
};

std::wstring twoDigits(int value) {
    std::wstring text = std::to_wstring(value);
    return value < 10 ? L"0" + text : text;
}

// GetDateFormatEx's answer, empty when it has none.
std::wstring dateFormat(const wchar_t* locale, DWORD flags, const wchar_t* picture, const SYSTEMTIME& date) {
    wchar_t text[256];
    const int written = GetDateFormatEx(locale, flags, &date, picture, text, static_cast<int>(std::size(text)), nullptr);
    return written > 1 ? std::wstring(text, static_cast<size_t>(written) - 1) : std::wstring();
}

// One of the locale's long date pictures, into the list the enumeration carries.
BOOL CALLBACK collectPicture(LPWSTR picture, CALID, LPARAM list) {
    if (picture) reinterpret_cast<std::vector<std::wstring>*>(list)->emplace_back(picture);
    return TRUE;
}

}  // namespace

bool isCalendarTime(const std::tm& time) {
    return time.tm_mon >= 0 && time.tm_mon <= 11 && time.tm_mday >= 1 && time.tm_mday <= 31 && time.tm_hour >= 0 &&
           time.tm_hour <= 23 && time.tm_min >= 0 && time.tm_min <= 59 && time.tm_sec >= 0 && time.tm_sec <= 60 &&
           time.tm_year >= -1900;
}

std::wstring englishDate(const std::tm& time) {
    return std::to_wstring(time.tm_mday) + L' ' + monthNames[time.tm_mon] + L' ' + std::to_wstring(time.tm_year + 1900);
}

std::wstring timeOfDay(const std::tm& time, bool hour24) {
    const std::wstring minutesAndSeconds = L':' + twoDigits(time.tm_min) + L':' + twoDigits(time.tm_sec);
    if (hour24) return twoDigits(time.tm_hour) + minutesAndSeconds;
    int hour = time.tm_hour;
    const wchar_t* suffix = hour < 12 ? L"  AM" : L"  PM";
    if (hour == 0)
        hour = 12;
    else if (hour > 12)
        hour -= 12;
    return std::to_wstring(hour) + minutesAndSeconds + suffix;
}

std::wstring clockLine(const std::wstring& date, const std::wstring& time) { return date + L"   " + time; }

std::wstring formatClockText(const std::tm& time) {
    if (!isCalendarTime(time)) return {};
    return clockLine(englishDate(time), timeOfDay(time, false));
}

std::vector<std::wstring> localDates(const std::tm& time, const wchar_t* locale) {
    std::vector<std::wstring> dates;
    if (!isCalendarTime(time) || time.tm_year + 1900 < 1601 || time.tm_year + 1900 > 30827) return dates;
    // Wine's enumeration reads through a null locale table for a name it does not know.
    if (locale && !IsValidLocaleName(locale)) return dates;
    SYSTEMTIME date{};
    date.wYear = static_cast<WORD>(time.tm_year + 1900);
    date.wMonth = static_cast<WORD>(time.tm_mon + 1);
    date.wDay = static_cast<WORD>(time.tm_mday);
    date.wDayOfWeek = static_cast<WORD>(std::clamp(time.tm_wday, 0, 6));
    auto add = [&dates](std::wstring text) {
        if (!text.empty() && std::find(dates.begin(), dates.end(), text) == dates.end()) dates.push_back(std::move(text));
    };
    add(dateFormat(locale, DATE_LONGDATE, nullptr, date));
    std::vector<std::wstring> found;
    EnumDateFormatsExEx(collectPicture, locale ? locale : LOCALE_NAME_USER_DEFAULT, DATE_LONGDATE,
                        reinterpret_cast<LPARAM>(&found));
    for (const std::wstring& picture : found) add(dateFormat(locale, 0, picture.c_str(), date));
    add(dateFormat(locale, DATE_SHORTDATE, nullptr, date));
    return dates;
}
