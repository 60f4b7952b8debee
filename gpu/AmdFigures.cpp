#include "AmdFigures.h"

namespace amd {

uint32_t notBelowZero(int64_t value, int64_t most) {
    if (value < 0) return 0;
    return static_cast<uint32_t>(value > most ? most : value);
}

SensorPath sensorPath(int overdriveVersion, bool sharedMemoryStarted, bool queryPresent) {
    switch (overdriveVersion) {
    case 8:
        if (sharedMemoryStarted) return SensorPath::SharedMemory;
        return queryPresent ? SensorPath::PMLogQuery : SensorPath::None;
    case 7:
        // OverdriveN's own calls give units AMD does not state; only the log is read.
        return queryPresent ? SensorPath::PMLogQuery : SensorPath::None;
    default:
        return SensorPath::Overdrive6;
    }
}

void applyPMLog(const adl::PMLogDataOutput& data, GpuStats& stats) {
    const adl::PMLogSensor& activity = data.sensors[adl::SensorGraphicsActivity];
    // Some drivers report 65535 for the activity.
    if (activity.supported && activity.value <= 100) {
        stats.load = notBelowZero(activity.value, 100);
        stats.hasLoad = true;
    }
    const adl::PMLogSensor& clock = data.sensors[adl::SensorGraphicsClock];
    if (clock.supported) {
        stats.clock = notBelowZero(int64_t{clock.value} * 1000, UINT32_MAX);
        stats.hasClock = true;
    }
    const adl::PMLogSensor& edge = data.sensors[adl::SensorEdgeTemperature];
    if (edge.supported) {
        stats.temperature = notBelowZero(edge.value, INT32_MAX);
        stats.hasTemperature = true;
    }
}

std::optional<uint32_t> vramPercent(int usedMegabytes, long long totalBytes) {
    if (usedMegabytes < 0 || totalBytes <= 0) return std::nullopt;
    double used = static_cast<double>(usedMegabytes) * 1024.0 * 1024.0;
    double total = static_cast<double>(totalBytes);
    if (used > total) return std::nullopt;
    return static_cast<uint32_t>(used / total * 100.0);
}

}  // namespace amd
