#pragma once
// Warning colours: a figure past its warm threshold turns amber, past its hot
// one red, and turns back only once it has fallen a little below, so that a
// figure at the edge does not flicker from frame to frame.

#include "Preferences.h"

#include <cstdint>

enum class Warning : uint8_t { None, Warm, Hot };

// How far below a threshold a figure must fall to leave its level: degrees
// Celsius for temperatures, points for percentages.
constexpr double warningHysteresis = 2.0;

// The level of a figure now, from the level it had and its value (degrees
// Celsius or percent). Applied again to the same value it gives the same level.
Warning warningLevel(Warning previous, double value, Thresholds thresholds);

// The figure's colour: its own without a warning, else the house amber or
// red; a text opaque, a bar with the alpha of its own colour.
uint32_t warningText(Warning level, uint32_t normal);
uint32_t warningFill(Warning level, uint32_t normal);

// The page's level state for one figure.
class WarningState {
public:
    // The level for this value; with warnings off always none, and the state
    // starts afresh when they are turned on again.
    Warning follow(double value, Thresholds thresholds, bool enabled);
    // The figure is not shown (no sensor, no card): it starts afresh.
    void reset() { level = Warning::None; }
    Warning current() const { return level; }

private:
    Warning level = Warning::None;
};

// The processor-load warning choice a picture was drawn with: while it holds,
// unchanged figures draw the same picture.
struct LoadWarningChoice {
    bool enabled = true;
    Thresholds thresholds;
    bool differs(const Preferences& prefs) const {
        return prefs.warningColours != enabled || !(prefs.cpuLoad == thresholds);
    }
    void take(const Preferences& prefs) {
        enabled = prefs.warningColours;
        thresholds = prefs.cpuLoad;
    }
};
