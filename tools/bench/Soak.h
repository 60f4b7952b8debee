#pragma once
// A long run of the real application in LCD mode through the LCD emulator,
// with a clock that never sleeps: a repeating button schedule visits every
// page, slides, toggles quiet mode, changes volumes and the default device
// and takes screenshots, while volume notifications arrive from another
// thread. The process's resources are read at two frames.
//
// Needs the emulator registered as the LCD library; sets its own emulator
// settings and audio system.

#include "ProcessResources.h"

#include <cstdint>
#include <string>
#include <vector>

namespace soak {

using Resources = ProcessResources;

struct Result {
    Resources first;  // at firstFrame
    uint64_t firstFrame = 0;  // the frame of the first reading
    Resources last;   // at the last frame
    std::vector<uint32_t> handleTrail;  // handles at every 250th frame, for diagnosis
    uint64_t frames = 0;
    uint64_t screenshots = 0;
    uint64_t notifications = 0;
    int64_t simulatedMs = 0;
};

// Reads the resources after firstFrame frames, or later if warmUpMs of real
// time have not passed by then, and again frames - firstFrame frames after
// that. Screenshots it saved are deleted again.
Result run(uint64_t frames, uint64_t firstFrame, uint32_t warmUpMs = 0);

}  // namespace soak
