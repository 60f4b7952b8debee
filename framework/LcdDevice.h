#pragma once

#include "ButtonState.h"

#include <memory>

#include <windows.h>

namespace Tiravo {

// The G19 colour LCD, reached through the LCD SDK library named in the
// registry and loaded at run time.
class LcdDevice {
public:
    LcdDevice() = default;
    // Closes the LCD if it is still open, as when start-up fails after init.
    ~LcdDevice() { shutdown(); }
    LcdDevice(const LcdDevice&) = delete;
    LcdDevice& operator=(const LcdDevice&) = delete;

    // Finds and loads the SDK, then opens the colour LCD; false selects
    // preview mode.
    bool init();
    // Reads the seven buttons; pressed flags are rising edges between polls.
    void poll();
    const ButtonState* buttons() const { return &state; }
    // Hands the 320 x 240 picture to the LCD; the device frees it. False
    // when the SDK refused it.
    bool setBackground(std::unique_ptr<BYTE[]> pixels);
    // The same for a picture the caller keeps; the SDK copies it.
    bool setBackground(const BYTE* pixels);
    void update();
    // Closes the LCD once; later calls do nothing.
    void shutdown();

    // Whether init opened the LCD and shutdown has not closed it yet.
    bool isOpen() const { return open; }
    // Asks the SDK whether the colour LCD is still there; true when the
    // library cannot tell.
    bool sdkReportsConnected();
    // Buttons held on an earlier connection count as held here, not as new
    // presses; nothing is pressed until the next poll.
    void carryHeld(const ButtonState& earlier);

    // SDK button codes in ButtonState order.
    static const int buttonCodes[ButtonCount];

private:
    using InitFn = bool(__cdecl*)(wchar_t* friendlyName, int lcdType);
    using IsConnectedFn = bool(__cdecl*)(int lcdType);
    using IsButtonPressedFn = bool(__cdecl*)(int button);
    using SetBackgroundFn = bool(__cdecl*)(BYTE* bitmap);
    using VoidFn = void(__cdecl*)();

    bool open = false;
    ButtonState state{};

    // Entry points that the library lacks stay null and their calls do nothing.
    InitFn lcdInit = nullptr;
    IsConnectedFn lcdIsConnected = nullptr;
    IsButtonPressedFn lcdIsButtonPressed = nullptr;
    SetBackgroundFn lcdSetBackground = nullptr;
    VoidFn lcdUpdate = nullptr;
    VoidFn lcdShutdown = nullptr;
};

}  // namespace Tiravo
