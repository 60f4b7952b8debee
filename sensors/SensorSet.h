#pragma once
// The readings of a sensor program (a shared-memory publisher or a WMI
// provider) in one shape, so one table can tell which reading is which
// whatever program gave it.

#include "SensorSource.h"

#include <string>
#include <vector>

enum class SensorType {
    Temperature,
    Voltage,
    Fan,
    Current,
    Power,
    Clock,
    Usage,
    Other,
};

struct SensorReading {
    std::wstring device;    // the sensor or hardware it belongs to: "CPU [#0]: AMD Ryzen 7 5800X"
    std::wstring deviceId;  // the program's identifier of that hardware ("/amdcpu/0"), else empty
    SensorType type = SensorType::Other;
    std::wstring label;     // "CPU (Tctl/Tdie)", "Core #1 VID"
    std::wstring unit;      // as the program gives it: "°C", "°F", "MHz", "V", "%", "MB"
    double value = 0.0;
};

using SensorSet = std::vector<SensorReading>;

// One sensor program, read from one thread.
class SensorProgram {
public:
    virtual ~SensorProgram() = default;
    // Every reading the program publishes now; false, with readings empty,
    // when it is not running or what it published cannot be used.
    virtual bool read(SensorSet& readings) = 0;
    // The program's name as the hint names it when it is the chosen source.
    virtual std::wstring name() const = 0;
    // What the user can do about the last read, when it failed for a reason
    // the user can mend ("Start LHM's web server!"); empty otherwise.
    virtual std::wstring hint() const { return {}; }
    // The web server's address and credentials; most programs have none.
    virtual void configure(const WebServerSettings&) {}
};
