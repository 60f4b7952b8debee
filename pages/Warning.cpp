#include "Warning.h"

namespace {

// The house style's "low" and "muted/empty" colours of the icons.
constexpr uint32_t amber = 0xFF961C;
constexpr uint32_t red = 0xEC342C;

}  // namespace

Warning warningLevel(Warning previous, double value, Thresholds thresholds) {
    const double hot = thresholds.hot, warm = thresholds.warm;
    if (value >= hot || (previous == Warning::Hot && value >= hot - warningHysteresis)) return Warning::Hot;
    if (value >= warm || (previous != Warning::None && value >= warm - warningHysteresis)) return Warning::Warm;
    return Warning::None;
}

uint32_t warningText(Warning level, uint32_t normal) {
    switch (level) {
    case Warning::Warm: return 0xFF000000 | amber;
    case Warning::Hot: return 0xFF000000 | red;
    case Warning::None: break;
    }
    return normal;
}

uint32_t warningFill(Warning level, uint32_t normal) {
    switch (level) {
    case Warning::Warm: return (normal & 0xFF000000) | amber;
    case Warning::Hot: return (normal & 0xFF000000) | red;
    case Warning::None: break;
    }
    return normal;
}

Warning WarningState::follow(double value, Thresholds thresholds, bool enabled) {
    level = enabled ? warningLevel(level, value, thresholds) : Warning::None;
    return level;
}
