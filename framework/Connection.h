#pragma once
// Where the picture goes, and every way that changes, in one place.
//
// States (State below):
//   Lcd      the LCD takes the pictures and gives the buttons (LcdOutput).
//   Preview  no LCD since the start: the preview window and tray icon, and a
//            try of the LCD every 2 s (PreviewOutput).
//   Lost     the LCD went: as Preview, with the tries counted from the loss;
//            the buttons held when it went count as held, never as new
//            presses, on the next connection.
// Dark is no state but a flag over the three: the displays are off, or this
// session is not the console's. The pages rest and an LCD shows black, while
// the state goes on beneath it (the tries, the LCD's watch).
//
// Transitions, all in Connection.cpp (follow between frames, endFrame at the
// end of each):
//   Lcd -> Lost            the SDK says the LCD is gone (asked every 500 ms),
//                          or three pictures in a row were refused;
//   Lcd -> Lcd or Lost     a re-take after a resume, or after the displays
//                          came back from a long dark period (a sleep may
//                          have gone untold): closed and opened anew, Lost
//                          when the opening fails;
//   Preview, Lost -> Lcd   a try opens it; the window goes at the end of that
//                          frame, after the LCD's first picture.
// A resume heard without the LCD asks for nothing: the next try opens it anew.

#include "ButtonState.h"
#include "LcdLink.h"

#include <cstdint>
#include <memory>
#include <string>

#include <windows.h>

namespace Tiravo {

class Canvas;
class LcdDevice;
class PreviewWindow;
class SystemEvents;

// One connection to the LCD: the device, its link watch and the rows last
// exported for it. A new connection is a new object, so nothing of an earlier
// one (refusals, rows) carries over but the buttons it is handed.
class LcdOutput {
public:
    // The LCD opened now, or null when it is not there. Buttons held on the
    // connection before count as held here.
    static std::unique_ptr<LcdOutput> open(const ButtonState& heldBefore, int64_t nowMs);
    ~LcdOutput();
    LcdOutput(const LcdOutput&) = delete;
    LcdOutput& operator=(const LcdOutput&) = delete;

    void poll();
    const ButtonState* buttons() const;
    // The canvas to the LCD, exported again unless these rows are of the
    // canvas's present picture; false when the LCD refused it.
    bool show(Canvas& canvas);
    // An opaque black picture; false when refused.
    bool showBlack();
    // The frame's end: the LCD's update. True when the picture's answer
    // completed a loss.
    bool endFrame(bool accepted);
    // Whether the SDK, when it is time to ask, says the LCD went.
    bool goneWhenAsked(int64_t nowMs);

private:
    explicit LcdOutput(std::unique_ptr<LcdDevice> device);

    std::unique_ptr<LcdDevice> device;
    LinkWatch link;
    std::unique_ptr<BYTE[]> rows;
    uint64_t rowsComposition = 0;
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

    bool isLcd() const { return current == State::Lcd; }
    bool isDark() const { return displaysOff.isOff(); }
    // The preview window; null with the LCD.
    HWND window() const;
    // The window that hears the system; null if it could not be made.
    HWND eventsWindow() const;

    // Between frames, never inside a modal loop (a window it takes down may
    // own an open dialog). True when the displays came back just now.
    bool follow();
    // The LCD's buttons, once a frame and at a switch of pages.
    void poll();
    // Null without the LCD.
    const ButtonState* buttons() const;
    // The frame's picture: the canvas, or black while dark.
    void show(Canvas& canvas);
    void showDark();
    // The end of every frame.
    void endFrame();

private:
    enum class State { Lcd, Preview, Lost };

    void enterPreview(State state, int64_t nowMs);
    void tryLcd(int64_t nowMs);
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
    // The LCD's answer to this frame's picture.
    bool accepted = true;
};

}  // namespace Tiravo
