// The mono pages' pixel font, their layout arithmetic and the one-bit
// picture's drawing, apart from any page.
#include "ClockText.h"
#include "MonoFont.h"
#include "MonoRaster.h"
#include "MonoText.h"
#include "SystemStats.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string narrow(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text) out += c < 0x80 ? static_cast<char>(c) : '~';
    return out;
}

}  // namespace

TEST(MonoFont, EveryGlyphIsDrawnOnEightRowsOfOneWidth) {
    EXPECT_EQ(narrow(mono::malformedGlyphs()), "");
}

TEST(MonoFont, WidthsAddUpWithOneColumnBetweenGlyphs) {
    const struct {
        const wchar_t* text;
        int width;
    } cases[] = {
        {L"", 0},     {L"i", 1},     {L"ii", 3},  {L"A", 5}, {L"AA", 11}, {L" ", 3},
        {L"45%", 17}, {L"100", 17},  {L"62\x00B0" L"C", 21},
    };
    for (const auto& c : cases) EXPECT_EQ(mono::textWidth(c.text), c.width) << narrow(c.text);
    // Digits share a width, so a figure that changes keeps its place.
    for (wchar_t d = L'0'; d <= L'9'; ++d) EXPECT_EQ(mono::glyph(d).width, mono::glyph(L'0').width) << char(d);
}

TEST(MonoFont, AccentedLettersAreComposedAndOthersDrawAsAQuestionMark) {
    EXPECT_TRUE(mono::canWrite(L"M\x00E4rz f\x00E9vrier a\x00F1o ao\x00FBt \x00C9t\x00E9 Stra\x00DF" L"e"));
    // The accent over the letter, the letter's own rows below it.
    const mono::Glyph& e = mono::glyph(L'e'), &acute = mono::glyph(L'\x00E9');
    for (int r = 2; r < mono::glyphRows; ++r) EXPECT_EQ(acute.rows[r], e.rows[r]) << r;
    EXPECT_NE(acute.rows[0], 0);
    EXPECT_NE(mono::glyph(L'\x00E9').rows[0], mono::glyph(L'\x00E8').rows[0]) << "acute and grave differ";
    // An i's accent replaces its dot and widens it to the accent's width.
    EXPECT_EQ(mono::glyph(L'\x00ED').width, 3);
    for (wchar_t unknown : {L'\x4E2D', L'\x0416', L'\x0001'}) {
        EXPECT_FALSE(mono::hasGlyph(unknown));
        EXPECT_EQ(&mono::glyph(unknown), &mono::glyph(L'?'));
    }
    EXPECT_FALSE(mono::canWrite(L"5 \x044F\x043D\x0432\x0430\x0440\x044F"));
}

TEST(MonoText, FitTextCutsWithAnEllipsisOnlyWhenNeeded) {
    const struct {
        const wchar_t* text;
        int width;
        const wchar_t* fitted;
    } cases[] = {
        {L"game.exe", 100, L"game.exe"},
        {L"game.exe", mono::textWidth(L"game.exe"), L"game.exe"},
        {L"game.exe", mono::textWidth(L"game.exe") - 1, L"game.e\x2026"},
        {L"ab cd", mono::textWidth(L"ab c"), L"ab\x2026"},  // no space before the ellipsis
        {L"abc", 2, L"\x2026"},
        // A character beyond the basic plane is two halves: the cut never parts them.
        {L"ab\U0001F600cd", mono::textWidth(L"ab?\x2026"), L"ab\x2026"},
        {L"", 0, L""},
    };
    for (const auto& c : cases) {
        const std::wstring fitted = mono::fitText(c.text, c.width);
        EXPECT_EQ(fitted, c.fitted) << narrow(c.text) << " in " << c.width;
        if (fitted != L"\x2026") {
            EXPECT_LE(mono::textWidth(fitted), c.width);
        }
    }
}

TEST(MonoText, WrapLinesBreaksAtSpacesAndCutsAWordTooLongAlone) {
    const int hintRoom = 104;  // right of the statistics page's captions
    const struct {
        const wchar_t* text;
        int width;
        std::vector<std::wstring> lines;
    } cases[] = {
        {L"Start CoreTemp!", hintRoom, {L"Start CoreTemp!"}},
        {L"Start LibreHardwareMonitor!", hintRoom, {L"Start", L"LibreHardwareMonitor!"}},
        {L"No supported discrete GPU found", 160, {L"No supported discrete GPU found"}},
        {L"Errors fetching some data\nfrom GPU", 160, {L"Errors fetching some data", L"from GPU"}},
        {L"a  b", 160, {L"a b"}},
        {L"a\n\nb", 160, {L"a", L"", L"b"}},  // an empty line stays
        {L"Supercalifragilistic", 40, {mono::fitText(L"Supercalifragilistic", 40)}},
        {L"", 160, {}},
    };
    for (const auto& c : cases) {
        const std::vector<std::wstring> lines = mono::wrapLines(c.text, c.width);
        EXPECT_EQ(lines, c.lines) << narrow(c.text);
        for (const std::wstring& line : lines) EXPECT_LE(mono::textWidth(line), c.width) << narrow(line);
    }
}

TEST(MonoText, AMenuScrollsOnlyAsFarAsTheSelectionNeeds) {
    const struct {
        int previousTop, selected, count, top;
    } cases[] = {
        {0, 0, 3, 0},  {0, 2, 3, 0},                  // fits: never scrolls
        {0, 3, 6, 0},  {0, 4, 6, 1},  {1, 5, 6, 2},   // down past the last row shown
        {2, 3, 6, 2},  {2, 1, 6, 1},  {1, 0, 6, 0},   // up within, then past the first row
        {0, 5, 6, 2},                                 // up from the first to the last
        {2, 0, 6, 0},                                 // down from the last to the first
        {5, 5, 6, 2},                                 // a list that became shorter
    };
    for (const auto& c : cases)
        EXPECT_EQ(mono::scrolledTop(c.previousTop, c.selected, c.count, 4), c.top)
            << c.previousTop << " " << c.selected << " " << c.count;
}

TEST(MonoText, BatteryAndMailWords) {
    const std::pair<int32_t, const wchar_t*> batteries[] = {
        {NoController, L""}, {Wired, L"Wired"}, {BatteryEmpty, L"Empty"}, {BatteryLow, L"Low"},
        {BatteryMedium, L"Medium"}, {BatteryFull, L"Full"}, {99, L""}, {-1, L""},
    };
    for (auto [state, text] : batteries) EXPECT_EQ(mono::batteryText(state), text) << state;
    const std::pair<int32_t, const wchar_t*> mail[] = {
        {0, L"None"}, {1, L"1 unread"}, {12, L"12 unread"}, {-1, L"Unknown"},
    };
    for (auto [count, text] : mail) EXPECT_EQ(mono::mailText(count), text) << count;
}

TEST(MonoText, TheDateInTheUsersLanguageWhenTheFontCanWriteItAndItFits) {
    std::tm day{};
    day.tm_year = 124;
    day.tm_mon = 2;  // March
    day.tm_mday = 17;
    day.tm_wday = 0;
    EXPECT_EQ(mono::fittedDate(day, false, 160), L"17 March 2024");
    // German writes its long date in the font; a narrow room takes a shorter form.
    const std::wstring german = mono::fittedDate(day, true, 160, L"de-DE");
    EXPECT_NE(german.find(L"M\x00E4rz"), std::wstring::npos) << narrow(german);
    EXPECT_LE(mono::textWidth(german), 160);
    const std::wstring narrowDate = mono::fittedDate(day, true, 50, L"de-DE");
    EXPECT_LT(mono::textWidth(narrowDate), mono::textWidth(german));
    // Greek the font writes only in digits: the short date, the one it can.
    EXPECT_EQ(mono::fittedDate(day, true, 160, L"el-GR"), localDates(day, L"el-GR").back());
    EXPECT_FALSE(mono::canWrite(localDates(day, L"el-GR").front()));
}

TEST(MonoRaster, FilledPixelsOfAPercentage) {
    const struct {
        int percent, pixels, filled;
    } cases[] = {
        {0, 98, 0}, {100, 98, 98}, {50, 98, 49}, {1, 98, 1}, {-20, 98, 0}, {150, 98, 98}, {50, 0, 0}, {99, 16, 16},
        {3, 16, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(mono::filled(c.percent, c.pixels), c.filled) << c.percent << " of " << c.pixels;
}

TEST(MonoRaster, InvertedTextIsDarkInALitBoxOnePixelBeyondIt) {
    mono::Raster plain, inverted;
    plain.text(10, 10, L"85%");
    inverted.invertedText(10, 10, L"85%");
    const int w = mono::textWidth(L"85%");
    for (int y = 8; y < 20; ++y)
        for (int x = 8; x < 12 + w; ++x) {
            const bool inBox = x >= 9 && x < 11 + w && y >= 9 && y < 9 + mono::glyphRows + 1;
            EXPECT_EQ(inverted.lit(x, y), inBox && !plain.lit(x, y)) << x << ", " << y;
        }
}

TEST(MonoRaster, HaloTextClearsAroundItsGlyphsAndClipsAtTheEdges) {
    mono::Raster r;
    r.fill(0, 0, mono::width, mono::height);
    r.haloText(mono::width, 0, L"W", mono::Align::Right);  // right edge, top row: half the halo off the picture
    mono::Raster glyphOnly;
    glyphOnly.text(mono::width, 0, L"W", mono::Align::Right);
    for (int y = 0; y < mono::height; ++y)
        for (int x = 0; x < mono::width; ++x) {
            if (glyphOnly.lit(x, y)) {
                EXPECT_TRUE(r.lit(x, y));
                continue;
            }
            bool nearGlyph = false;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) nearGlyph = nearGlyph || glyphOnly.lit(x + dx, y + dy);
            EXPECT_EQ(r.lit(x, y), !nearGlyph) << x << ", " << y;
        }
}
