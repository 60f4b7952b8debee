#pragma once

#include "ButtonState.h"
#include "MonoPage.h"

#include <memory>

#include <windows.h>

namespace Tiravo {

// The SDK's session for both kinds of LCD, the 320 x 240 colour one and the
// 160 x 43 mono one, reached through the LCD SDK library named in the
// registry and loaded at run time. Which kinds are plugged in the SDK says.
class LcdDevice {
public:
    LcdDevice() = default;
    // Closes the LCD if it is still open, as when start-up fails after init.
    ~LcdDevice() { shutdown(); }
    LcdDevice(const LcdDevice&) = delete;
    LcdDevice& operator=(const LcdDevice&) = delete;

    // Finds and loads the SDK, then opens it for either kind; false selects
    // preview mode.
    bool init();
    // Reads the seven buttons; pressed flags are rising edges between polls.
    void poll();
    const ButtonState* buttons() const { return &state; }
    // The same for the mono LCD's four.
    void pollMono();
    const MonoButtons* monoButtons() const { return &monoState; }
    // Hands the 320 x 240 picture to the LCD; the device frees it. False
    // when the SDK refused it.
    bool setBackground(std::unique_ptr<BYTE[]> pixels);
    // The same for a picture the caller keeps; the SDK copies it.
    bool setBackground(const BYTE* pixels);
    // The mono LCD's 6,880 bytes, which the SDK copies; false when refused.
    bool setMonoBackground(const BYTE* pixels);
    void update();
    // Closes the LCD once; later calls do nothing.
    void shutdown();

    // Whether init opened the LCD and shutdown has not closed it yet.
    bool isOpen() const { return open; }
    // Asks the SDK whether the colour LCD is still there; true when the
    // library cannot tell.
    bool sdkReportsConnected();
    // Whether a mono LCD is plugged in; false when the library cannot tell
    // or takes no mono picture.
    bool sdkReportsMono();
    // Buttons held on an earlier connection count as held here, not as new
    // presses; nothing is pressed until the next poll.
    void carryHeld(const ButtonState& earlier);
    void carryHeldMono(const MonoButtons& earlier);

    // SDK button codes in ButtonState order.
    static const int buttonCodes[ButtonCount];
    // The mono buttons', left to right.
    static const int monoButtonCodes[MonoButtonCount];

private:
    using InitFn = bool(__cdecl*)(wchar_t* friendlyName, int lcdType);
    using IsConnectedFn = bool(__cdecl*)(int lcdType);
    using IsButtonPressedFn = bool(__cdecl*)(int button);
    using SetBackgroundFn = bool(__cdecl*)(BYTE* bitmap);
    using VoidFn = void(__cdecl*)();

    // Pressed flags are rising edges since the last poll of the same buttons.
    template <class Buttons, int Count>
    void pollInto(Buttons& buttons, const int (&codes)[Count]);

    bool open = false;
    ButtonState state{};
    MonoButtons monoState{};

    // Entry points that the library lacks stay null and their calls do nothing.
    InitFn lcdInit = nullptr;
    IsConnectedFn lcdIsConnected = nullptr;
    IsButtonPressedFn lcdIsButtonPressed = nullptr;
    SetBackgroundFn lcdSetBackground = nullptr;
    SetBackgroundFn lcdMonoSetBackground = nullptr;
    VoidFn lcdUpdate = nullptr;
    VoidFn lcdShutdown = nullptr;
};

}  // namespace Tiravo
