#pragma once
// The mono pages' texts and layout arithmetic, apart from any drawing: what
// fits where in the pixel font, the rows of a menu that show, the words for
// the battery and the mail.

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace mono {

// The text in lines no wider than width pixels, broken at spaces (and at
// '\n'); a word wider than a line alone is cut to fit with an ellipsis.
std::vector<std::wstring> wrapLines(std::wstring_view text, int width);

// The text as it is when it fits, else cut and ended with an ellipsis so it
// does (an ellipsis alone when not even one character fits beside it).
std::wstring fitText(std::wstring_view text, int width);

// The first row a menu shows so the selection is among its `rows` rows,
// moving the window as little as possible from where it was.
int scrolledTop(int previousTop, int selected, int count, int rows);

// "Full", "Medium", "Low", "Empty", "Wired"; empty for none or a state we do
// not know.
std::wstring batteryText(int32_t battery);
// "3 unread", "None", "Unknown" (the count could not be read).
std::wstring mailText(int32_t unread);

// The date of the bottom row: the user's language's longest date that fits
// `room` pixels, else its shortest; the English date when the locale gives
// none or the font cannot write it.
std::wstring fittedDate(const std::tm& now, bool localDate, int room, const wchar_t* locale = nullptr);

}  // namespace mono
