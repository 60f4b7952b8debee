#pragma once
// LibreHardwareMonitor, and the OpenHardwareMonitor it grew from, publish
// their sensors as WMI classes Hardware and Sensor of their own namespace
// while they run. This reads them, LibreHardwareMonitor first, through the
// WmiQuery seam.

#include "SensorSet.h"
#include "Wmi.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

// The properties asked of each class, in the order of a row's values.
namespace hardwareMonitorColumns {
enum Sensor { SensorName, SensorParent, SensorTypeName, SensorValue };
enum Hardware { HardwareIdentifier, HardwareName };
}  // namespace hardwareMonitorColumns
const std::vector<std::wstring>& hardwareMonitorSensorProperties();
const std::vector<std::wstring>& hardwareMonitorHardwareProperties();

// A SensorType name of these programs as our type and the unit its values
// are in: "Load" is Usage in "%", "SmallData" Other in "MB", "Factor" Other
// with none. False for an empty or unknown name (then Other with no unit).
bool hardwareMonitorSensorType(const std::wstring& name, SensorType& type, std::wstring& unit);

// Hardware rows as names by identifier; rows without both are left out.
std::map<std::wstring, std::wstring> hardwareMonitorNames(const std::vector<WmiRow>& hardware);

// Sensor rows as readings, each with its hardware's name and identifier.
// Rows with no name, parent or type, or with a value that is not a finite
// number, are left out.
SensorSet hardwareMonitorReadings(const std::vector<WmiRow>& sensors,
                                  const std::map<std::wstring, std::wstring>& hardwareNames);

class HardwareMonitor : public SensorProgram {
public:
    struct Limits {
        int queryTimeoutMs = 400;   // the most the readings' query spends in WMI
        int namesTimeoutMs = 400;   // the hardware names' query, its own time after it
        int64_t queryEveryMs = 1000;  // reads closer than this give the last set
        int64_t retryEveryMs = 5000;  // a namespace that failed is asked again after this
        int timeoutsTolerated = 3;    // slow reads in a row that still give the last set
    };

    // The system's WMI; COM must be initialised on the calling thread, which
    // is the only one to use this object (a worker: see MonitorWorker.h).
    HardwareMonitor();
    explicit HardwareMonitor(std::unique_ptr<WmiQuery> wmi);
    HardwareMonitor(std::unique_ptr<WmiQuery> wmi, Limits limits);
    ~HardwareMonitor() override;
    HardwareMonitor(const HardwareMonitor&) = delete;
    HardwareMonitor& operator=(const HardwareMonitor&) = delete;

    bool read(SensorSet& readings) override;
    // "LibreHardwareMonitor", or "OpenHardwareMonitor" while that one gives the readings.
    std::wstring name() const override;

    static constexpr const wchar_t* libreNamespace = L"root\\LibreHardwareMonitor";
    static constexpr const wchar_t* openNamespace = L"root\\OpenHardwareMonitor";

private:
    struct Program {
        Program(const wchar_t* nameSpace, const wchar_t* name) : nameSpace(nameSpace), name(name) {}
        const wchar_t* nameSpace;
        const wchar_t* name;
        int64_t retryAtMs = 0;
        int timeouts = 0;
        std::map<std::wstring, std::wstring> hardware;  // names by identifier
    };
    WmiStatus readFrom(Program& program, SensorSet& readings, int64_t deadlineMs);
    void askNames(Program& program, const std::vector<WmiRow>& sensors);
    void dropped(Program& program, int64_t nowMs);

    std::unique_ptr<WmiQuery> wmi;
    Limits limits;
    Program programs[2];
    const Program* source = nullptr;  // which gave `last`
    SensorSet last;
    bool queried = false;
    int64_t lastQueryMs = 0;
};
