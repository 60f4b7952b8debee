/*
 * Decides which words, lines and rows fit the small display, measuring in pixels of the mono font
 * rather than in characters. Wrapping relies on the same cutting routine for single words that are
 * too wide. The date is chosen by measured width as well, after the ones the font cannot write are
 * gone.
 */
#include "MonoText.h"

#include "ClockText.h"
#include "MonoFont.h"
#include "SystemStats.h"

#include <algorithm>

namespace mono {

namespace {

constexpr wchar_t ellipsis = L'\x2026';

}  // namespace

std::wstring fitText(std::wstring_view text, int width) {
    if (textWidth(text) <= width) return std::wstring(text);
    std::wstring cut(text);
    while (!cut.empty()) {
        cut.pop_back();
        // Never part a surrogate pair; the font writes neither half anyway.
        if (!cut.empty() && cut.back() >= 0xD800 && cut.back() < 0xDC00) cut.pop_back();
        while (!cut.empty() && cut.back() == L' ') cut.pop_back();
        // Measured with the ellipsis, as that takes room too. When the text runs out, the ellipsis
        // alone is returned even if it is wider than the room.
        if (textWidth(cut + ellipsis) <= width) break;
    }
    return cut + ellipsis;
}

std::vector<std::wstring> wrapLines(std::wstring_view text, int width) {
    std::vector<std::wstring> lines;
    if (text.empty()) return lines;
    size_t start = 0;
    // The <= lets a final '\n' count: "a\n" gives "a" and an empty line.
    while (start <= text.size()) {
        const size_t end = std::min(text.find(L'\n', start), text.size());
        std::wstring_view paragraph = text.substr(start, end - start);
        std::wstring line;
        size_t pos = 0;
        while (pos < paragraph.size()) {
            size_t next = paragraph.find(L' ', pos);
            if (next == std::wstring_view::npos) next = paragraph.size();
            std::wstring_view word = paragraph.substr(pos, next - pos);
            pos = next + 1;
            // Runs of spaces yield empty words; skipping them leaves one space between words.
            if (word.empty()) continue;
            std::wstring joined = line.empty() ? std::wstring(word) : line + L' ' + std::wstring(word);
            if (textWidth(joined) <= width) {
                line = std::move(joined);
                continue;
            }
            if (!line.empty()) lines.push_back(std::move(line));
            line = fitText(word, width);
        }
        // An empty paragraph keeps its blank line, but one made only of spaces gives none.
        if (!line.empty() || paragraph.empty()) lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

int scrolledTop(int previousTop, int selected, int count, int rows) {
    if (rows <= 0 || count <= rows) return 0;
    // With 4 rows, 7 items and top 0, selecting 5 moves the top to 2; going back to 3 leaves it
    // there, and 1 moves it to 1.
    int top = std::clamp(previousTop, selected - rows + 1, selected);
    // Keeps the window inside the list, also after the list got shorter or with a selection of -1.
    return std::clamp(top, 0, count - rows);
}

std::wstring batteryText(int32_t battery) {
    switch (battery) {
    case BatteryFull: return L"Full";
    case BatteryMedium: return L"Medium";
    case BatteryLow: return L"Low";
    case BatteryEmpty: return L"Empty";
    case Wired: return L"Wired";
    default: return {};
    }
}

std::wstring mailText(int32_t unread) {
    if (unread > 0) return std::to_wstring(unread) + L" unread";
    if (unread == 0) return L"None";
    return L"Unknown";
}

std::wstring fittedDate(const std::tm& now, bool localDate, int room, const wchar_t* locale) {
    if (localDate) {
        std::vector<std::wstring> dates = localDates(now, locale);
        // Unwritable dates go before the choice, so that none is picked for its width alone.
        dates.erase(std::remove_if(dates.begin(), dates.end(), [](const std::wstring& d) { return !canWrite(d); }),
                    dates.end());
        if (!dates.empty())
            return dates[fittingDate(dates, [](const std::wstring& d) { return textWidth(d); }, room)];
    }
    // Returned without being measured against room.
    return englishDate(now);
}

}  // namespace mono
