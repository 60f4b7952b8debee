#pragma once
// The sensor sets of real machines kept in tests/sensors/fixtures (compiled
// in from machines.rc), read as each program publishes them: HWiNFO's
// shared memory as its bytes, its CSV log, LibreHardwareMonitor's report.

#include "SensorSet.h"

#include <string>

namespace realmachines {

// The bytes of a fixture compiled into this program, empty when it is not.
std::string fixture(const wchar_t* resource);

// Text fixtures start with the line naming their source.
std::string withoutSourceLine(const std::string& text);

// HWiNFO's CSV log: its header ("Label [unit]"), one sample and its row of
// sensor names. A column whose value is not a number (Yes/No) is left out.
SensorSet hwinfoLogReadings(const std::string& text);

// A LibreHardwareMonitor report's sensor tree: hardware lines "Name (/id)",
// sensor lines "Label : value min max (/id/type/index)". A sensor without a
// value (the program not run as administrator) is left out.
SensorSet hardwareMonitorReportReadings(const std::string& text);

}  // namespace realmachines
