#pragma once
// The AMD reader's arithmetic, apart from ADL2 itself.

#include "Adl.h"
#include "GpuVendor.h"

#include <cstdint>
#include <optional>

namespace amd {

// Clamps one of ADL2's signed figures to 0..most.
uint32_t notBelowZero(int64_t value, int64_t most);

// Where a card's load, clock and temperature come from.
enum class SensorPath {
    Overdrive6,    // the Overdrive6 calls, as for every card before
    SharedMemory,  // Overdrive8's PMLog shared memory, started once
    PMLogQuery,    // the one-call PMLog read
    None,          // no read fits this card: the figures stay unavailable
};

// By the Overdrive version the card reports (0 when it reports none).
SensorPath sensorPath(int overdriveVersion, bool sharedMemoryStarted, bool queryPresent);

// Load, clock (MHz to kHz) and edge temperature from a PMLog read; a sensor
// the card marks unsupported, or an activity above 100, stays unavailable.
void applyPMLog(const adl::PMLogDataOutput& data, GpuStats& stats);

// Used share of video memory in percent, truncated; none when the figures
// do not make sense together.
std::optional<uint32_t> vramPercent(int usedMegabytes, long long totalBytes);

}  // namespace amd
