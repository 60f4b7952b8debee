#pragma once
// The date in the user's language for the main page's bottom band, which
// must leave room for the time beside it.

#include <windows.h>
#include <gdiplus.h>

#include <ctime>
#include <string>

// The band is 312 wide with the line centred in it; a line that leaves less
// than a pixel each side is too long.
constexpr double clockRoom = 308.0;

// The longest of the locale's dates (null: the user's own) whose line, with
// the widest time of the form, fits the band in the font; else its shortest;
// the English date when the locale gives none.
std::wstring fittedLocalDate(const std::tm& now, bool hour24, Gdiplus::Graphics& graphics, const Gdiplus::Font& font,
                             const wchar_t* locale = nullptr);
