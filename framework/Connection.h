#pragma once
// Where the pictures go, and every way that changes, in one place.
//
// One SDK session serves both kinds of LCD: the colour one and the mono one.
// States (State below), of the session:
//   Lcd      the session is open and at least one LCD is plugged in; each
//            LCD there takes its pictures and gives its buttons (LcdOutput).
//   Preview  no LCD since the start: the preview window and tray icon, and a
//            try of the session every 2 s (PreviewOutput).
//   Lost     every LCD went: as Preview, with the tries counted from the
//            loss; the buttons held when they went count as held, never as
//            new presses, on the next connection.
// Each LCD of an open session is there or away on its own (LcdScreen): the
// colour LCD is taken as there at an opening unless a mono one is, when the
// SDK is asked; the mono LCD when the SDK says so. Either is asked about
// every 500 ms, whether there or away, and three pictures it refused in a
// row send it away; one coming back carries the buttons it held.
// Dark is no state but a flag over the three: the displays are off, or this
// session is not the console's. The pages rest and the LCDs show black,
// while the state goes on beneath it (the tries, the LCDs' watches).
//
// Transitions, all in Connection.cpp (follow between frames, endFrame at the
// end of each):
//   Lcd -> Lost            the last LCD there went away;
//   Lcd -> Lcd or Lost     a re-take after a resume, or after the displays
//                          came back from a long dark period (a sleep may
//                          have gone untold): closed and opened anew, Lost
//                          when the opening fails or finds no LCD;
//   Preview, Lost -> Lcd   a try opens it; the window goes at the end of that
//                          frame, after the LCDs' first pictures.
// A resume heard without the LCD asks for nothing: the next try opens it anew.

#include "ButtonState.h"
#include "LcdLink.h"
#include "MonoPage.h"

#include <cstdint>
#include <memory>
#include <string>

#include <windows.h>

namespace Tiravo {

class Canvas;
class LcdDevice;
class PreviewWindow;
class SystemEvents;

// One LCD of a session: whether it is there, and its watch.
struct LcdScreen {
    bool present = false;
    LinkWatch link;
};

// One session of the SDK: the device, each LCD's state and the pictures last
// handed to them. A new session is a new object, so nothing of an earlier one
// (refusals, rows) carries over but the buttons it is handed.
class LcdOutput {
public:
    // The session opened now, or null when the SDK is not there or has no
    // LCD. Buttons held before count as held here.
    static std::unique_ptr<LcdOutput> open(const ButtonState& heldBefore, const MonoButtons& monoHeldBefore,
                                           int64_t nowMs);
    ~LcdOutput();
    LcdOutput(const LcdOutput&) = delete;
    LcdOutput& operator=(const LcdOutput&) = delete;

    bool hasColour() const { return colour.present; }
    bool hasMono() const { return mono.present; }
    // The buttons of each LCD there, polled once a frame (the colour ones
    // again at a switch of pages).
    void poll(bool monoToo);
    // Null while that LCD is away.
    const ButtonState* buttons() const;
    const MonoButtons* monoButtons() const;
    // What each LCD holds now, or held when it went away.
    ButtonState heldColour() const;
    MonoButtons heldMono() const;
    // The canvas's rows to the colour LCD; false when the LCD refused them.
    bool show(const Canvas& canvas);
    // An opaque black picture; false when refused.
    bool showBlack();
    // The mono LCD's all dark, once; false when refused.
    bool showMonoBlack();
    // The mono picture of the given version, handed over only when the LCD
    // has not had it yet; false when refused.
    bool showMono(const BYTE* pixels, uint64_t version);
    // The frame's end: the update, and each picture's answer. True when no
    // LCD is left.
    bool endFrame(bool colourAccepted, bool monoAccepted);
    // Asks the SDK about each LCD when its time comes; true when none is
    // left.
    bool followPlugs(int64_t nowMs);

private:
    // The version that stands for the black mono picture.
    static constexpr uint64_t monoBlack = ~uint64_t{0};

    explicit LcdOutput(std::unique_ptr<LcdDevice> device);
    bool goneAll() const { return !colour.present && !mono.present; }

    std::unique_ptr<LcdDevice> device;
    LcdScreen colour, mono;
    // The mono picture the LCD has; 0: none yet.
    uint64_t monoSent = 0;
};

// Preview mode's output: the window with its tray icon, and when the LCD is
// tried next.
class PreviewOutput {
public:
    static constexpr int64_t tryIntervalMs = 2000;

    // lastTryMs: the try (or loss) that led here.
    PreviewOutput(HINSTANCE instance, const std::wstring& name, LPCWSTR iconResource, int64_t lastTryMs);
    ~PreviewOutput();
    PreviewOutput(const PreviewOutput&) = delete;
    PreviewOutput& operator=(const PreviewOutput&) = delete;

    HWND window() const;
    // The window paints the canvas when it next paints.
    void show();
    // Whether to try the LCD now; a try that falls due counts as made.
    bool tryDue(int64_t nowMs);

private:
    std::unique_ptr<PreviewWindow> preview;
    int64_t lastTryMs;
};

class Connection {
public:
    // Opens the LCD, or preview mode without it; the preview window's
    // exceptions leave the constructor.
    Connection(HINSTANCE instance, std::wstring name, LPCWSTR iconResource);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Whether the colour LCD takes the pictures.
    bool isLcd() const { return current == State::Lcd && lcd->hasColour(); }
    bool hasMono() const { return current == State::Lcd && lcd->hasMono(); }
    // Whether either LCD does: no preview window then.
    bool hasAnyLcd() const { return current == State::Lcd; }
    bool isDark() const { return displaysOff.isOff(); }
    // The preview window; null with an LCD.
    HWND window() const;
    // The window that hears the system; null if it could not be made.
    HWND eventsWindow() const;

    // Between frames, never inside a modal loop (a window it takes down may
    // own an open dialog). True when the displays came back just now.
    bool follow();
    // The LCDs' buttons, once a frame, and the colour ones at a switch of
    // pages.
    void poll(bool monoToo = true);
    // Null without the colour LCD.
    const ButtonState* buttons() const;
    // Null without the mono LCD.
    const MonoButtons* monoButtons() const;
    // The frame's picture: the canvas, or black while dark.
    void show(Canvas& canvas);
    // The mono picture of this version (see LcdOutput::showMono).
    void showMono(const BYTE* pixels, uint64_t version);
    void showDark();
    // The end of every frame.
    void endFrame();

private:
    enum class State { Lcd, Preview, Lost };

    void enterPreview(State state, int64_t nowMs);
    void tryLcd(int64_t nowMs);
    // The buttons held on the LCDs there, for the next session.
    void keepHeld();
    void lose(int64_t nowMs);
    void retake(int64_t nowMs);

    HINSTANCE instance;
    std::wstring name;
    LPCWSTR iconResource;
    std::unique_ptr<SystemEvents> events;
    DisplaysOff displaysOff;
    State current = State::Preview;
    std::unique_ptr<LcdOutput> lcd;
    std::unique_ptr<PreviewOutput> preview;
    // The preview of a frame that took the LCD, until the frame's end.
    std::unique_ptr<PreviewOutput> leaving;
    // What the lost connection held, for the next one.
    ButtonState carried{};
    MonoButtons monoCarried{};
    // Each LCD's answer to this frame's picture.
    bool accepted = true;
    bool monoAccepted = true;
};

}  // namespace Tiravo
