#pragma once

#include <cstdint>

// Where the processor's (and a card no vendor library reads) figures come from.
enum class SensorSource : uint32_t {
    Automatic = 0,        // the first of the others that runs and gives a processor temperature
    CoreTemp = 1,
    HWiNFO = 2,
    HardwareMonitor = 3,  // LibreHardwareMonitor, or OpenHardwareMonitor with the same schema
};
