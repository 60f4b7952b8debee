#pragma once

#include <ctime>
#include <string>
#include <vector>

// Whether every field is in its range (a failed _localtime64_s leaves -1 in
// each).
bool isCalendarTime(const std::tm& time);

// "17 March 2024": the date in English, the main page's unless the user chose
// the locale's, and what stands in when the locale gives none.
std::wstring englishDate(const std::tm& time);
// "3:07:09  PM" (12-hour, two spaces before the suffix) or "15:07:09".
std::wstring timeOfDay(const std::tm& time, bool hour24);
// The bottom band's line: the date, three spaces, the time.
std::wstring clockLine(const std::wstring& date, const std::wstring& time);

// "17 March 2024   3:07:09  PM": the date and the 12-hour time of the main
// page's bottom band; empty when a field is outside its range.
std::wstring formatClockText(const std::tm& time);

// The date as the locale writes it (null: the user's own), longest first:
// the locale's long dates, the one the user chose leading, then its short
// date; each once. Empty when the locale gives none (or the time is not one).
std::vector<std::wstring> localDates(const std::tm& time, const wchar_t* locale = nullptr);

// Which of the dates (longest first) to show: the first whose width (as the
// caller measures it) is at most room, else the last, the shortest.
// dates must not be empty.
template <typename Width>
size_t fittingDate(const std::vector<std::wstring>& dates, Width width, double room) {
    for (size_t i = 0; i + 1 < dates.size(); ++i)
        if (width(dates[i]) <= room) return i;
    return dates.size() - 1;
}
