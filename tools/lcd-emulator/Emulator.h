#pragma once

#include "Buttons.h"
#include "EmulatorWindow.h"
#include "LogFile.h"
#include "Plugs.h"
#include "Schedule.h"
#include "Win32.h"

#include <cstdint>
#include <memory>
#include <string>

namespace LcdEmu {

// What the SDK entry points do. One instance per process; every call takes
// the lock, so the applet may call from any thread.
class Emulator {
public:
    bool init(const wchar_t* friendlyName, int lcdType);
    bool isConnected(int lcdType);
    bool isButtonPressed(int code);
    bool setBackground(const BYTE* bitmap);
    bool setMonoBackground(const BYTE* bitmap);
    void update();
    void shutdown();

private:
    // Back to the state before any init: window closed, files closed (the
    // log, unless kept).
    enum LogChoice { CloseLog, KeepLog };
    void reset(LogChoice logChoice = CloseLog);
    // Logs a call made while not connected, when a log is open.
    void notConnected(const char* call);
    // While lost: the call is logged and answers false.
    void whileLost(const std::string& call);
    bool scriptedDown(int button) const;
    bool interactiveDown(int button);
    void capture(const BYTE* bitmap, size_t size, const wchar_t* prefix, const wchar_t* extension);
    // The LCDs plugged in now.
    unsigned pluggedNow() const;

    SrwLock lock_;
    // Inits since the library was loaded, and when it was: an LCD that comes
    // up late is counted from there.
    uint64_t inits_ = 0;
    uint64_t loadedAt_ = GetTickCount64();
    bool connected_ = false;
    // A connection that goes away for a while, once per loading of the
    // library: after update loseAfter_ (0: never), for loseMs_.
    uint64_t loseAfter_ = 0;
    uint64_t loseMs_ = 0;
    bool lossDone_ = false;
    bool lost_ = false;
    uint64_t lostUntil_ = 0;  // inits refused before this tick
    uint64_t frame_ = 1;  // updates since init, plus one
    // Updates since the library was loaded, and which LCDs are plugged in
    // by them and by the time since the loading.
    uint64_t updates_ = 0;
    Plugs plugs_;
    unsigned plugged_ = KindColour;  // at the last update, for the log
    LogFile log_;
    Schedule schedule_;
    uint64_t repeat_ = 0;
    std::unique_ptr<EmulatorWindow> window_;  // interactive mode only

    std::wstring captureDir_;  // empty: no capture
    uint64_t captureLimit_ = 0;
    uint64_t captured_ = 0;

    // Interactive presses already reported, and the frame that reported the
    // latest one: a press stays down for the rest of that frame's polls.
    uint32_t pressesSeen_[buttonCount]{};
    uint64_t pressFrame_[buttonCount]{};
};

}  // namespace LcdEmu
