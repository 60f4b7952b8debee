#pragma once
// The mono pages' picture: 160 x 43 pixels, each lit or dark, drawn in plain
// memory (no GDI+ object per frame) and written onto the page's surface only
// when it changed.

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include <windows.h>
#include <gdiplus.h>

namespace mono {

constexpr int width = 160;
constexpr int height = 43;

enum class Align { Left, Centre, Right };

class Raster {
public:
    void clear() { pixels.fill(0); }
    bool lit(int x, int y) const {
        return x >= 0 && y >= 0 && x < width && y < height && pixels[static_cast<size_t>(y) * width + x];
    }
    void set(int x, int y, bool on = true);
    // Clipped to the picture; nothing for an empty rectangle.
    void fill(int x, int y, int w, int h, bool on = true);
    void invert(int x, int y, int w, int h);
    // A one-pixel outline.
    void frame(int x, int y, int w, int h);

    // The text's left edge: x itself, or the text centred on x, or ending
    // at x (the last lit column is x - 1).
    static int textLeft(int x, std::wstring_view text, Align align);
    // Text with its top row at y; returns its left edge.
    int text(int x, int y, std::wstring_view text, Align align = Align::Left, bool on = true);
    // Text over something drawn: the pixels round each glyph dark, so it
    // reads over a graph.
    int haloText(int x, int y, std::wstring_view text, Align align = Align::Left);
    // Text dark in a lit box one pixel wider each side and one above: a
    // figure past its warning threshold.
    int invertedText(int x, int y, std::wstring_view text, Align align = Align::Left);
    // Plain or inverted as the figure warns.
    int figure(int x, int y, std::wstring_view s, Align align, bool warning) {
        return warning ? invertedText(x, y, s, align) : text(x, y, s, align);
    }

    // A horizontal bar: an outline and the share of its inside, from the left.
    void bar(int x, int y, int w, int h, int percent);

    // The picture onto a 160 x 43 bitmap: white lit, black dark. False when
    // the bitmap cannot be locked.
    bool writeTo(Gdiplus::Bitmap* bitmap) const;
    // And back: a pixel lights as the LCD's export would light it.
    bool readFrom(Gdiplus::Bitmap* bitmap);

    bool operator==(const Raster&) const = default;

    std::array<uint8_t, static_cast<size_t>(width) * height> pixels{};
};

// Draws a page's scene when it differs from the one its surface shows (none
// yet: null) and keeps it; true when it drew.
template <typename Scene, typename Render>
bool drawChanged(std::unique_ptr<Scene>& shown, Scene scene, Render render) {
    if (shown && scene == *shown) return false;
    render(scene);
    shown = std::make_unique<Scene>(std::move(scene));
    return true;
}

// How many of `pixels` a percentage fills: clamped to 0..100, rounded.
int filled(int percent, int pixels);

}  // namespace mono
