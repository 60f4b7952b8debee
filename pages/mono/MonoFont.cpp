/*
 * Turns glyphs drawn as strings of '#' and '.' into one byte per pixel row, and answers lookups
 * and text widths from the result. The tables are parsed once, at the first lookup, and the glyphs
 * then stay for the rest of the program. Accented letters are built from letters already parsed,
 * so the order of the steps in the Font constructor matters. Printable ASCII is found through an
 * array of pointers into the glyph map, other characters by searching the map. The check for
 * malformed drawings reads the strings themselves and needs nothing parsed.
 */
#include "MonoFont.h"

#include <array>
#include <cstring>
#include <map>

namespace mono {

namespace {

// Eight rows each, top to bottom, '#' lit; every row of a glyph is as wide
// as the glyph.
struct Art {
    wchar_t code;
    const char* rows;  // the eight rows, separated by spaces
};

// clang-format off
constexpr Art art[] = {
    {L' ', "... ... ... ... ... ... ... ..."},
    {L'!', "# # # # # . # ."},
    {L'"', "#.# #.# ... ... ... ... ... ..."},
    {L'#', ".#.#. .#.#. ##### .#.#. ##### .#.#. .#.#. ....."},
    {L'$', "..#.. .#### #.#.. .###. ..#.# ####. ..#.. ....."},
    {L'%', "##... ##..# ...#. ..#.. .#... #..## ...## ....."},
    {L'&', ".##.. #..#. #.#.. .#... #.#.# #..#. .##.# ....."},
    {L'\'', "# # . . . . . ."},
    {L'(', "..# .#. #.. #.. #.. .#. ..# ..."},
    {L')', "#.. .#. ..# ..# ..# .#. #.. ..."},
    {L'*', "..... ..#.. #.#.# .###. #.#.# ..#.. ..... ....."},
    {L'+', "..... ..#.. ..#.. ##### ..#.. ..#.. ..... ....."},
    {L',', ".. .. .. .. .. .# .# #."},
    {L'-', ".... .... .... #### .... .... .... ...."},
    {L'.', ". . . . . . # ."},
    {L'/', "..# ..# .#. .#. .#. #.. #.. ..."},
    {L'0', ".###. #...# #..## #.#.# ##..# #...# .###. ....."},
    {L'1', "..#.. .##.. ..#.. ..#.. ..#.. ..#.. .###. ....."},
    {L'2', ".###. #...# ....# ...#. ..#.. .#... ##### ....."},
    {L'3', "##### ...#. ..#.. ...#. ....# #...# .###. ....."},
    {L'4', "...#. ..##. .#.#. #..#. ##### ...#. ...#. ....."},
    {L'5', "##### #.... ####. ....# ....# #...# .###. ....."},
    {L'6', "..##. .#... #.... ####. #...# #...# .###. ....."},
    {L'7', "##### ....# ...#. ..#.. .#... .#... .#... ....."},
    {L'8', ".###. #...# #...# .###. #...# #...# .###. ....."},
    {L'9', ".###. #...# #...# .#### ....# ...#. .##.. ....."},
    {L':', ". . # . . # . ."},
    {L';', ".. .. .# .. .. .# .# #."},
    {L'<', "...# ..#. .#.. #... .#.. ..#. ...# ...."},
    {L'=', ".... .... #### .... #### .... .... ...."},
    {L'>', "#... .#.. ..#. ...# ..#. .#.. #... ...."},
    {L'?', ".###. #...# ....# ...#. ..#.. ..... ..#.. ....."},
    {L'@', ".###. #...# #.### #.#.# #.### #.... .#### ....."},
    {L'A', ".###. #...# #...# ##### #...# #...# #...# ....."},
    {L'B', "####. #...# #...# ####. #...# #...# ####. ....."},
    {L'C', ".###. #...# #.... #.... #.... #...# .###. ....."},
    {L'D', "####. #...# #...# #...# #...# #...# ####. ....."},
    {L'E', "##### #.... #.... ####. #.... #.... ##### ....."},
    {L'F', "##### #.... #.... ####. #.... #.... #.... ....."},
    {L'G', ".###. #...# #.... #.### #...# #...# .#### ....."},
    {L'H', "#...# #...# #...# ##### #...# #...# #...# ....."},
    {L'I', "### .#. .#. .#. .#. .#. ### ..."},
    {L'J', "..### ...#. ...#. ...#. ...#. #..#. .##.. ....."},
    {L'K', "#...# #..#. #.#.. ##... #.#.. #..#. #...# ....."},
    {L'L', "#.... #.... #.... #.... #.... #.... ##### ....."},
    {L'M', "#...# ##.## #.#.# #.#.# #...# #...# #...# ....."},
    {L'N', "#...# #...# ##..# #.#.# #..## #...# #...# ....."},
    {L'O', ".###. #...# #...# #...# #...# #...# .###. ....."},
    {L'P', "####. #...# #...# ####. #.... #.... #.... ....."},
    {L'Q', ".###. #...# #...# #...# #.#.# #..#. .##.# ....."},
    {L'R', "####. #...# #...# ####. #.#.. #..#. #...# ....."},
    {L'S', ".#### #.... #.... .###. ....# ....# ####. ....."},
    {L'T', "##### ..#.. ..#.. ..#.. ..#.. ..#.. ..#.. ....."},
    {L'U', "#...# #...# #...# #...# #...# #...# .###. ....."},
    {L'V', "#...# #...# #...# #...# #...# .#.#. ..#.. ....."},
    {L'W', "#...# #...# #...# #.#.# #.#.# #.#.# .#.#. ....."},
    {L'X', "#...# #...# .#.#. ..#.. .#.#. #...# #...# ....."},
    {L'Y', "#...# #...# .#.#. ..#.. ..#.. ..#.. ..#.. ....."},
    {L'Z', "##### ....# ...#. ..#.. .#... #.... ##### ....."},
    {L'[', "### #.. #.. #.. #.. #.. ### ..."},
    {L'\\', "#.. #.. .#. .#. .#. ..# ..# ..."},
    {L']', "### ..# ..# ..# ..# ..# ### ..."},
    {L'^', "..#.. .#.#. #...# ..... ..... ..... ..... ....."},
    {L'_', "..... ..... ..... ..... ..... ..... ..... #####"},
    {L'`', "#. .# .. .. .. .. .. .."},
    {L'a', ".... .... .##. ...# .### #..# .### ...."},
    {L'b', "#... #... ###. #..# #..# #..# ###. ...."},
    {L'c', "... ... .## #.. #.. #.. .## ..."},
    {L'd', "...# ...# .### #..# #..# #..# .### ...."},
    {L'e', ".... .... .##. #..# #### #... .### ...."},
    {L'f', ".## #.. ### #.. #.. #.. #.. ..."},
    {L'g', ".... .... .### #..# #..# .### ...# .##."},
    {L'h', "#... #... ###. #..# #..# #..# #..# ...."},
    {L'i', "# . # # # # # ."},
    {L'j', ".# .. .# .# .# .# .# #."},
    {L'k', "#... #... #..# #.#. ##.. #.#. #..# ...."},
    {L'l', "#. #. #. #. #. #. .# .."},
    {L'm', "..... ..... ####. #.#.# #.#.# #.#.# #.#.# ....."},
    {L'n', ".... .... ###. #..# #..# #..# #..# ...."},
    {L'o', ".... .... .##. #..# #..# #..# .##. ...."},
    {L'p', ".... .... ###. #..# #..# ###. #... #..."},
    {L'q', ".... .... .### #..# #..# .### ...# ...#"},
    {L'r', "... ... #.# ##. #.. #.. #.. ..."},
    {L's', ".... .... .### #... .##. ...# ###. ...."},
    {L't', "... .#. ### .#. .#. .#. ..# ..."},
    {L'u', ".... .... #..# #..# #..# #..# .### ...."},
    {L'v', "..... ..... #...# #...# .#.#. .#.#. ..#.. ....."},
    {L'w', "..... ..... #...# #...# #.#.# #.#.# .#.#. ....."},
    {L'x', ".... .... #..# #..# .##. #..# #..# ...."},
    {L'y', ".... .... #..# #..# #..# .### ...# .##."},
    {L'z', ".... .... #### ..#. .#.. #... #### ...."},
    {L'{', "..## .#.. .#.. #... .#.. .#.. ..## ...."},
    {L'|', "# # # # # # # ."},
    {L'}', "##.. ..#. ..#. ...# ..#. ..#. ##.. ...."},
    {L'~', "..... ..... .#... #.#.# ...#. ..... ..... ....."},
    {L'\x00B0', ".#. #.# .#. ... ... ... ... ..."},   // degree
    {L'\x2022', "... ... ... ### ### ### ... ..."},  // bullet
    {L'\x00DF', ".##. #..# #..# #.#. #..# #..# #.#. #..."},  // sharp s
    {L'\x2026', "..... ..... ..... ..... ..... ..... #.#.# ....."},  // ellipsis
    {L'\x2191', "..#.. .###. #.#.# ..#.. ..#.. ..#.. ..#.. ....."},  // up arrow
    {L'\x2193', "..#.. ..#.. ..#.. ..#.. #.#.# .###. ..#.. ....."},  // down arrow
    {L'\x25B2', "....... ...#... ..###.. .#####. ####### ....... ....... ......."},  // up triangle
    {L'\x25BA', "#... ##.. ###. #### ###. ##.. #... ...."},  // right triangle
    {L'\x25BC', "....... ....... ####### .#####. ..###.. ...#... ....... ......."},  // down triangle
    {L'\x25C4', "...# ..## .### #### .### ..## ...# ...."},  // left triangle
};
// clang-format on

// Accents over lowercase letters, in rows 0 and 1 above the x-height.
struct Mark {
    const char* rows;  // two rows, separated by a space
};
// The tilde is four columns wide and the others three; compose centres them over the letter. The
// blank second row of the diaeresis counts too: it clears row 1 of the letter under it.
constexpr Mark grave{"#.. .#."}, acute{"..# .#."}, circumflex{".#. #.#"}, tilde{".#.# #.#."}, diaeresis{"#.# ..."},
    ring{"### #.#"};

struct Composed {
    wchar_t code;
    wchar_t base;
    const Mark* mark;  // null: a cedilla under the base
};
constexpr Composed composed[] = {
    {L'\x00E0', L'a', &grave}, {L'\x00E1', L'a', &acute}, {L'\x00E2', L'a', &circumflex}, {L'\x00E3', L'a', &tilde},
    {L'\x00E4', L'a', &diaeresis}, {L'\x00E5', L'a', &ring}, {L'\x00E7', L'c', nullptr},
    {L'\x00E8', L'e', &grave}, {L'\x00E9', L'e', &acute}, {L'\x00EA', L'e', &circumflex}, {L'\x00EB', L'e', &diaeresis},
    {L'\x00EC', L'i', &grave}, {L'\x00ED', L'i', &acute}, {L'\x00EE', L'i', &circumflex}, {L'\x00EF', L'i', &diaeresis},
    {L'\x00F1', L'n', &tilde},
    {L'\x00F2', L'o', &grave}, {L'\x00F3', L'o', &acute}, {L'\x00F4', L'o', &circumflex}, {L'\x00F5', L'o', &tilde},
    {L'\x00F6', L'o', &diaeresis},
    {L'\x00F9', L'u', &grave}, {L'\x00FA', L'u', &acute}, {L'\x00FB', L'u', &circumflex}, {L'\x00FC', L'u', &diaeresis},
    {L'\x00FD', L'y', &acute}, {L'\x00FF', L'y', &diaeresis},
};

// Upper-case accented letters are written as their base letter: above the
// capitals there is no row to spare.
struct Plain {
    wchar_t code;
    wchar_t base;
};
// The no-break space U+00A0 is listed here as well and so gets the three blank columns of the
// ordinary space.
constexpr Plain plain[] = {
    {L'\x00C0', L'A'}, {L'\x00C1', L'A'}, {L'\x00C2', L'A'}, {L'\x00C3', L'A'}, {L'\x00C4', L'A'}, {L'\x00C5', L'A'},
    {L'\x00C7', L'C'}, {L'\x00C8', L'E'}, {L'\x00C9', L'E'}, {L'\x00CA', L'E'}, {L'\x00CB', L'E'}, {L'\x00CC', L'I'},
    {L'\x00CD', L'I'}, {L'\x00CE', L'I'}, {L'\x00CF', L'I'}, {L'\x00D1', L'N'}, {L'\x00D2', L'O'}, {L'\x00D3', L'O'},
    {L'\x00D4', L'O'}, {L'\x00D5', L'O'}, {L'\x00D6', L'O'}, {L'\x00D9', L'U'}, {L'\x00DA', L'U'}, {L'\x00DB', L'U'},
    {L'\x00DC', L'U'}, {L'\x00DD', L'Y'}, {L'\x00A0', L' '},
};

// Reads rows separated by single spaces into bits, for whole glyphs and for the two-row marks
// alike; rows the string does not give stay blank. The grave mark "#.. .#." gives width 3, rows[0]
// = 1 and rows[1] = 2. Nothing is checked here: malformedGlyphs does that on the same strings.
Glyph parse(const char* rows) {
    Glyph g;
    int row = 0, x = 0;
    for (const char* p = rows;; ++p) {
        if (*p == ' ' || *p == '\0') {
            // The first row alone sets the width, so a later row of another length would not
            // change it. The terminating null ends a row just as a space does, which is why the
            // last row needs no space after it.
            if (row == 0) g.width = x;
            ++row;
            x = 0;
            if (*p == '\0') break;
            continue;
        }
        // The leftmost column goes to bit 0, so a row reads mirrored as a binary number: "##.#"
        // becomes 1 + 2 + 8 = 11. Rows past the eighth are counted but not stored, which keeps the
        // write inside the array.
        if (*p == '#' && row < glyphRows) g.rows[row] |= static_cast<uint8_t>(1u << x);
        ++x;
    }
    return g;
}

// Puts a mark over a letter, or a cedilla under it when mark is null. The result is as wide as the
// wider of the two, with each centred: an i of width 1 under a mark of width 3 gives width 3, the
// i moved right by one column and the mark by none.
Glyph compose(const Glyph& base, const Mark* mark) {
    Glyph g = base;
    if (!mark) {  // a cedilla: one pixel under the middle of the letter
        // For the c, three columns wide, this is column 3 / 2 = 1 of the row below the baseline.
        // It is combined with the row by OR, so what the letter has there stays.
        g.rows[7] |= static_cast<uint8_t>(1u << (base.width / 2));
        return g;
    }
    const Glyph m = parse(mark->rows);
    g.width = std::max(base.width, m.width);
    // Integer division rounds down, so a three-column mark over a four-column letter gets (4 - 3)
    // / 2 = 0 and stands at the left edge, not half a column further.
    const int baseShift = (g.width - base.width) / 2, markShift = (g.width - m.width) / 2;
    for (int r = 0; r < glyphRows; ++r) g.rows[r] = static_cast<uint8_t>(base.rows[r] << baseShift);
    // The mark replaces whatever the letter had there (the dot of the i).
    for (int r = 0; r < 2; ++r) g.rows[r] = static_cast<uint8_t>(m.rows[r] << markShift);
    return g;
}

// The glyphs and an index into them. The pointers in ascii refer to nodes of this object's own
// map, which std::map does not move when it grows; a copy of a Font would still point into the map
// of the first, so the one instance is handed out by reference.
struct Font {
    Font() {
        // The four loops run in this order because each needs the ones before: compose and the
        // plain copies look up base letters that the first loop stores.
        for (const Art& a : art) glyphs[a.code] = parse(a.rows);
        for (const Composed& c : composed) glyphs[c.code] = compose(glyphs.at(c.base), c.mark);
        for (const Plain& p : plain) glyphs[p.code] = glyphs.at(p.base);
        // Every code from 0x20 to 0x7E needs an entry in the art table: at throws for a gap, and
        // then no glyph can be looked up at all.
        for (wchar_t c = 0x20; c < 0x7F; ++c) ascii[c - 0x20] = &glyphs.at(c);
    }
    std::map<wchar_t, Glyph> glyphs;
    std::array<const Glyph*, 0x7F - 0x20> ascii{};  // the common case without a search
};

// Built at the first call and shared by all later ones; C++ makes the initialisation of a local
// static happen once even when threads arrive together.
const Font& font() {
    static const Font instance;
    return instance;
}

}  // namespace

// Checks the art strings and the marks, not the composed or plain tables, which hold no drawings.
// The characters come back in table order, the marks last.
std::wstring malformedGlyphs() {
    auto wellFormed = [](const char* rows, int wantRows) {
        int count = 0, rowWidth = 0, first = -1;
        for (const char* p = rows;; ++p) {
            if (*p == ' ' || *p == '\0') {
                // The first row sets the width that the others must match. An empty row, as two
                // spaces in a row would make, fails as well.
                if (first < 0) first = rowWidth;
                if (rowWidth != first || rowWidth == 0) return false;
                ++count;
                rowWidth = 0;
                if (*p == '\0') break;
            } else if (*p == '#' || *p == '.') {
                ++rowWidth;
            } else {
                return false;
            }
        }
        // Eight columns is the most a row's byte can hold; parse would lose the pixels of a ninth.
        return count == wantRows && first <= 8;
    };
    std::wstring bad;
    for (const Art& a : art)
        if (!wellFormed(a.rows, glyphRows)) bad += a.code;
    // A mark has no character of its own, so each malformed one is reported as a grave accent, the
    // same character that a malformed '`' glyph adds.
    for (const Mark* m : {&grave, &acute, &circumflex, &tilde, &diaeresis, &ring})
        if (!wellFormed(m->rows, 2)) bad += L'`';
    return bad;
}

// True only for a character with its own entry, so the '?' that glyph falls back on does not
// count. Control characters are not in the map and give false.
bool hasGlyph(wchar_t c) {
    const Font& f = font();
    return (c >= 0x20 && c < 0x7F) || f.glyphs.count(c) != 0;
}

// An empty text gives true. On Windows a character beyond U+FFFF is two surrogate units, neither
// of which has a glyph, so it gives false.
bool canWrite(std::wstring_view text) {
    for (wchar_t c : text)
        if (!hasGlyph(c)) return false;
    return true;
}

// The reference points into the shared font and stays valid while the program runs, so callers may
// keep it.
const Glyph& glyph(wchar_t c) {
    const Font& f = font();
    if (c >= 0x20 && c < 0x7F) return *f.ascii[c - 0x20];
    auto found = f.glyphs.find(c);
    return found != f.glyphs.end() ? found->second : *f.ascii[L'?' - 0x20];
}

// Each glyph adds its width and one blank column, and the last blank is taken off again: "10:"
// gives 6 + 6 + 2 - 1 = 13. Characters without a glyph count with the width of '?', as they are
// drawn.
int textWidth(std::wstring_view text) {
    int width = 0;
    for (wchar_t c : text) width += glyph(c).width + glyphSpacing;
    // Without the test an empty text would come out as -1.
    return text.empty() ? 0 : width - glyphSpacing;
}

}  // namespace mono
