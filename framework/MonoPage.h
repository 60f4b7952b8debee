#pragma once
// The 160 x 43 one-bit LCD's side of the framework: its buttons, the surface
// its pages draw on, and the base of those pages.
//
// Navigation lives in the framework, not in the pages: buttons 0 and 1 walk
// the view pages (in the order they were registered) or move a menu's
// selection, 2 is OK (ok() on a view page, choose() in a menu), 3 opens the
// menu page of the LCD from a view page, or goes back from a menu. Pages
// draw what they are and say what OK does; they never switch pages.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <windows.h>
#include <gdiplus.h>

namespace Tiravo {

class App;
class Canvas;

constexpr int MonoWidth = 160;
constexpr int MonoHeight = 43;
// One byte a pixel, rows top-down: what the SDK takes.
constexpr size_t MonoPixelBytes = MonoWidth * MonoHeight;
constexpr int MonoButtonCount = 4;
// A byte of this or more lights the pixel.
constexpr uint8_t MonoLitThreshold = 128;

// The four buttons under the LCD, left to right.
enum MonoButton : int { MonoPrevious = 0, MonoNext = 1, MonoOk = 2, MonoMenu = 3 };

// Pressed this frame (a rising edge between polls) and held, per button.
struct MonoButtons {
    std::array<uint8_t, MonoButtonCount> pressedFlags{};
    std::array<uint8_t, MonoButtonCount> heldFlags{};

    bool pressed(int i) const { return pressedFlags[i] != 0; }
    bool held(int i) const { return heldFlags[i] != 0; }
    void set(int i, bool isPressed, bool isHeld) {
        pressedFlags[i] = isPressed;
        heldFlags[i] = isHeld;
    }
    void clearPressed() { pressedFlags.fill(0); }
    bool anyPressed() const {
        for (uint8_t p : pressedFlags)
            if (p) return true;
        return false;
    }
    bool operator==(const MonoButtons&) const = default;
};

// Gives a graphics object the one-bit panel's settings: no smoothing of any
// kind, nearest-neighbour images and single-bit text, so what is drawn white
// stays a sharp set of whole pixels.
void applyMonoRenderingSettings(Gdiplus::Graphics& graphics);

// A 160 x 43 surface: lit pixels are drawn white (or any colour whose
// brightness reaches the threshold) on black. Owns its bitmap and graphics.
class MonoSurface {
public:
    MonoSurface();  // GDI+ must be running
    ~MonoSurface();
    MonoSurface(const MonoSurface&) = delete;
    MonoSurface& operator=(const MonoSurface&) = delete;

    Gdiplus::Bitmap* bitmap() const { return surface.get(); }
    Gdiplus::Graphics& graphics() const { return *painter; }
    // All dark.
    void clear();
    // Another surface's picture, as it is.
    void copyFrom(const MonoSurface& other);
    // Whether one pixel is lit; for tests, it locks the bitmap per call.
    bool lit(int x, int y) const;
    // The 6,880 bytes for the SDK: 255 where lit, 0 where dark. False when
    // the bitmap cannot be read (out is then all dark).
    bool exportTo(BYTE* out) const;

private:
    std::unique_ptr<Gdiplus::Bitmap> surface;
    std::unique_ptr<Gdiplus::Graphics> painter;  // after the bitmap it draws on
};

// Whether a 32-bit pixel (any of the framework's ARGB forms) lights: its
// brightness, as the eye weighs the channels, reaches the threshold.
inline bool monoLit(uint32_t argb) {
    uint32_t r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
    return (r * 299 + g * 587 + b * 114) / 1000 >= MonoLitThreshold;
}

// What the four buttons do on the page shown, for the labels a press shows
// above them.
using MonoLabels = std::array<std::wstring, MonoButtonCount>;

// What choosing a menu item leads to.
struct MonoChoice {
    enum class Kind {
        Stay,     // the menu stays (it may have changed what it shows)
        Back,     // one menu back (to the view page from the first menu)
        Open,     // the menu page named `page`, above this one
        Command,  // the application's menu command `command` (About,
                  // Settings), then back to the view page
        Exit,     // the program ends after this frame
    };
    Kind kind = Kind::Back;
    std::wstring page;
    int32_t command = 0;

    static MonoChoice stay() { return {Kind::Stay, {}, 0}; }
    static MonoChoice back() { return {Kind::Back, {}, 0}; }
    static MonoChoice open(std::wstring name) { return {Kind::Open, std::move(name), 0}; }
    static MonoChoice run(int32_t id) { return {Kind::Command, {}, id}; }
    static MonoChoice exit() { return {Kind::Exit, {}, 0}; }
};

// Base of every page of the mono LCD. A view page (isMenu false) is one of
// the pages buttons 0 and 1 walk; a menu page lists items whose selection
// the framework moves (wrapping at both ends) and whose choice it asks for.
class MonoPage {
public:
    // GDI+ must be running: construct pages after the application base.
    MonoPage(std::wstring name, App* app);
    virtual ~MonoPage();
    MonoPage(const MonoPage&) = delete;
    MonoPage& operator=(const MonoPage&) = delete;

    // Before the first frame; may run more than once.
    virtual void loadResources(Canvas*) {}
    // The page is shown from now on (a menu's selection is set to 0 first).
    virtual void onActivate() {}
    virtual void onDeactivate() {}
    // Every frame for every page of this LCD, after the colour pages' own
    // update and draw; false ends the program after the frame. The buttons
    // are for showing; the framework has already acted on them.
    virtual bool update(bool isActive, const MonoButtons& buttons) = 0;
    // Every frame for the page shown, right after its update.
    virtual void draw(const MonoButtons& buttons) = 0;

    // A view page's OK (the statistics page: quiet mode).
    virtual void ok() {}

    // Menus only.
    virtual bool isMenu() const { return false; }
    // The items, first to last; read after every move of the selection.
    virtual std::vector<std::wstring> menuItems() const { return {}; }
    virtual MonoChoice choose(int index) { return (void)index, MonoChoice::back(); }
    int selectedIndex() const { return selected; }
    // Sets the selection (the framework's moves come here); a change counts
    // as a change of the surface.
    void select(int index);

    // What the buttons do here: by default, for a view page "<", ">", "OK",
    // "Menu", and for a menu "Up", "Down", "OK", "Back".
    virtual MonoLabels buttonLabels() const;

    const std::wstring& getName() const { return name; }
    const MonoSurface& getSurface() const { return surface; }

    // As Page's: a page that counts the changes of its surface is sent to
    // the LCD only when the count moved; others are sent every frame.
    bool countsChanges() const { return changeCounting; }
    uint64_t surfaceChanges() const { return changeCount; }

protected:
    void countChanges() { changeCounting = true; }
    void surfaceChanged() { ++changeCount; }
    Gdiplus::Graphics& graphics() { return surface.graphics(); }

    std::wstring name;
    App* app;
    MonoSurface surface;

private:
    bool changeCounting = false;
    uint64_t changeCount = 0;
    int selected = 0;
};

// Draws the labels of the four buttons over a picture, just above the
// buttons; the application hands the framework the one its pages provide.
// A press shows them for MonoLabelsMs.
using MonoLabelPainter = void (*)(MonoSurface& target, const MonoLabels& labels);
constexpr int64_t MonoLabelsMs = 1000;

}  // namespace Tiravo
