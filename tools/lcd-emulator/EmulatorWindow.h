#pragma once

#include "Buttons.h"
#include "Win32.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace LcdEmu {

constexpr int lcdWidth = 320;
constexpr int lcdHeight = 240;
constexpr size_t pictureBytes = lcdWidth * lcdHeight * 4;
constexpr int monoWidth = 160;
constexpr int monoHeight = 43;
constexpr size_t monoPictureBytes = monoWidth * monoHeight;

// The keyboard on the desk: the colour LCD's latest picture at twice its
// size and its seven buttons, the mono LCD's at four times its size on its
// pale green panel and its four buttons, or both; run on a thread of its own
// so the applet's frame loop never waits on the user interface.
class EmulatorWindow {
public:
    static constexpr const wchar_t* className = L"LcdEmulatorWindow";

    // Shows the window with the panels of the kinds (1 mono, 2 colour); null,
    // with the Win32 error, when it cannot.
    static std::unique_ptr<EmulatorWindow> open(const std::wstring& title, unsigned kinds, DWORD& error);
    // Releases handles only: by the time this runs either close() has ended
    // the thread or the process is exiting.
    ~EmulatorWindow() = default;
    EmulatorWindow(const EmulatorWindow&) = delete;
    EmulatorWindow& operator=(const EmulatorWindow&) = delete;

    // Closes the window and waits for its thread to end.
    void close();
    void showPicture(const BYTE* bgra, uint64_t frame);
    void showMonoPicture(const BYTE* pixels, uint64_t frame);

    bool isHeld(int button) const { return held_[button].load(); }
    // Counts presses, so a press released before the next poll is not lost.
    uint32_t pressCount(int button) const { return presses_[button].load(); }

private:
    struct Layout {
        bool colour = false, mono = false;
        RECT picture{}, monoPicture{};
        int padTop = 0, monoButtonsTop = 0, statusTop = 0, height = 0;
        static Layout of(unsigned kinds);
    };

    EmulatorWindow() = default;
    RECT buttonRect(int button) const;
    bool shown(int button) const;
    int buttonAt(POINT point) const;
    uint64_t drawColour(HDC dc, HBRUSH bezelFill);
    uint64_t drawMono(HDC dc, HBRUSH bezelFill);
    static DWORD WINAPI threadMain(void* param);
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void run();
    LRESULT onMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void paint(HWND window);
    void draw(HDC dc, const RECT& client);
    void setKey(int button, unsigned keyBit, bool down);
    void setMouseButton(int button);
    void releaseKeys();
    void refresh(int button);

    std::wstring title_;
    HMODULE module_ = nullptr;
    Handle ready_;
    Handle thread_;
    DWORD threadId_ = 0;
    std::atomic<HWND> window_{nullptr};
    DWORD error_ = 0;  // set by the window thread before ready_

    SrwLock pictureLock_;
    std::vector<BYTE> picture_ = std::vector<BYTE>(pictureBytes);
    uint64_t pictureFrame_ = 0;  // 0 until the first picture
    std::vector<BYTE> monoPicture_ = std::vector<BYTE>(monoPictureBytes);
    uint64_t monoFrame_ = 0;
    Layout layout_;

    std::atomic<bool> held_[buttonCount]{};
    std::atomic<uint32_t> presses_[buttonCount]{};

    // Window thread only.
    unsigned keys_[buttonCount]{};  // one bit per key bound to the button
    int mouseButton_ = -1;
    HFONT font_ = nullptr;
};

}  // namespace LcdEmu
