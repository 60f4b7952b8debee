#pragma once
// A seam for the breakdown benchmark: the parts of a frame announce where
// they begin and end. Nothing is measured unless a probe is installed, so
// in the program each scope is one test of a null pointer.

namespace Tiravo {

enum class Part : int {
    // The frame loop's steps, in order.
    Messages,  // the message pump and the connection's follow-up
    Buttons,   // the LCDs' buttons
    Update,    // the pages' update (the collector's cycle is its own parts)
    Draw,      // the active page's draw
    Render,    // a page's picture drawn anew, within its draw
    Compose,   // the canvas composed of the page's surface
    Export,    // the picture handed to the colour LCD
    Mono,      // the mono pages and their picture
    FrameEnd,  // the SDK's update and each picture's answer
    Sleep,     // the wait between frames and the wake-up after it
    // The collector's cycle, one part per source.
    Sensors,     // Core Temp or the sensor program
    CpuLoad,     // the processor's load
    Card,        // the graphics card
    Mail,        // unread mail
    Memory,      // memory in use
    Controller,  // the controller's battery
    MoreFigures, // the More figures page's once-a-second figures
    ClockText,   // the time of day's text
    Count
};

class Probe {
public:
    virtual ~Probe() = default;
    virtual void enter(Part part) = 0;
    virtual void leave(Part part) = 0;
};

// The installed probe; null outside the breakdown benchmark.
inline Probe* installedProbe = nullptr;

// A part from here to the end of the scope.
class ProbeScope {
public:
    explicit ProbeScope(Part part) : probe(installedProbe), part(part) {
        if (probe) probe->enter(part);
    }
    ~ProbeScope() {
        if (probe) probe->leave(part);
    }
    ProbeScope(const ProbeScope&) = delete;
    ProbeScope& operator=(const ProbeScope&) = delete;

private:
    Probe* probe;
    Part part;
};

}  // namespace Tiravo
