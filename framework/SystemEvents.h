#pragma once

#include "LcdLink.h"
#include "ScopedWin.h"

#include <windows.h>

namespace Tiravo {

// The console display state: Windows sends it at registration and at every
// change. 0 off, 1 on, 2 dimmed.
extern const GUID consoleDisplayState;

// A hidden top-level window (no taskbar button) that hears what Windows
// broadcasts to programs: resume from sleep and the displays going off and
// on. It exists in both modes; the frame loop takes what it heard.
class SystemEvents {
public:
    // Without the window (it could not be made) nothing is heard, and the
    // program goes on as before.
    explicit SystemEvents(HINSTANCE instance);
    ~SystemEvents();
    SystemEvents(const SystemEvents&) = delete;
    SystemEvents& operator=(const SystemEvents&) = delete;

    HWND handle() const { return window.get(); }

    // The first broadcast of a resume since this was last asked.
    bool takeResume() { return std::exchange(resumePending, false); }
    bool displaysOn() const { return displays; }

    // WM_POWERBROADCAST, from the window procedure.
    LRESULT onPowerBroadcast(WPARAM event, LPARAM data);

    static constexpr wchar_t windowClassName[] = L"TiravoEvents";

private:
    class ClassRegistration {
    public:
        explicit ClassRegistration(HINSTANCE instance);
        ~ClassRegistration();
        ClassRegistration(const ClassRegistration&) = delete;
        ClassRegistration& operator=(const ClassRegistration&) = delete;
        bool ok() const { return registered; }

    private:
        HINSTANCE instance;
        bool registered = false;
    };

    ResumeLatch latch;
    bool resumePending = false;
    bool displays = true;
    ClassRegistration windowClass;
    UniqueWindow window;
    UniquePowerNotify displayNotification;
};

// Whether a console display state leaves the displays on: dimmed counts as on.
inline bool displaysOnIn(DWORD state) { return state != 0; }

}  // namespace Tiravo
