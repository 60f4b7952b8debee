#pragma once
// The mono LCD's own pixel font. GDI+'s single-bit text at 7 to 10 pixels
// loses whole strokes under Wine and differs by machine; this one is the same
// set of pixels everywhere. Proportional, 7 rows above the baseline and one
// below it; digits share one width so changing figures do not jitter.

#include <cstdint>
#include <string>
#include <string_view>

namespace mono {

constexpr int glyphRows = 8;     // 0..6 above the baseline, 7 below
constexpr int glyphSpacing = 1;  // blank columns between two glyphs

// One glyph: its width and a bit per pixel, row r's bits at rows[r] (bit 0
// the leftmost column).
struct Glyph {
    int width = 0;
    uint8_t rows[glyphRows]{};
    bool lit(int x, int y) const { return (rows[y] >> x) & 1; }
};

// Whether the font writes this character itself (the accented Latin
// letters it composes included); any other character draws as '?'.
bool hasGlyph(wchar_t c);
// Whether every character of the text is one the font writes.
bool canWrite(std::wstring_view text);
// The glyph drawn for the character ('?' for one the font lacks).
const Glyph& glyph(wchar_t c);

// The characters whose drawing in the font's table is not eight rows of one
// width (empty when every one is).
std::wstring malformedGlyphs();

// Pixels from the first glyph's left edge to the last one's right edge.
int textWidth(std::wstring_view text);

}  // namespace mono
