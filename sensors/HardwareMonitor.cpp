/*
 * Reads the sensors that LibreHardwareMonitor or OpenHardwareMonitor publish through WMI and turns
 * the rows into readings. A read goes through the two programs in order under one deadline:
 * readFrom queries the sensors, askNames fetches hardware names when a parent is unknown, and
 * hardwareMonitorReadings joins the two. The program that answered is kept in source and its set
 * in last, so both must change together. Reads that come too soon, and the first slow ones, are
 * answered from last, while failures go through dropped, which puts off the next try.
 */
#include "HardwareMonitor.h"

#include "Clock.h"

#include <cmath>

namespace {

struct TypeEntry {
    const wchar_t* name;
    SensorType type;
    const wchar_t* unit;
};

// Their SensorType names and the units their values come in. Temperatures
// are Celsius whatever the program shows.
constexpr TypeEntry sensorTypes[] = {
    {L"Temperature", SensorType::Temperature, L"\u00B0C"},
    {L"Voltage", SensorType::Voltage, L"V"},
    {L"Fan", SensorType::Fan, L"RPM"},
    {L"Current", SensorType::Current, L"A"},
    {L"Power", SensorType::Power, L"W"},
    {L"Clock", SensorType::Clock, L"MHz"},
    {L"Load", SensorType::Usage, L"%"},
    {L"Frequency", SensorType::Other, L"Hz"},
    {L"Flow", SensorType::Other, L"L/h"},
    {L"Control", SensorType::Other, L"%"},
    {L"Level", SensorType::Other, L"%"},
    {L"Factor", SensorType::Other, L""},
    {L"Data", SensorType::Other, L"GB"},
    {L"SmallData", SensorType::Other, L"MB"},
    {L"Throughput", SensorType::Other, L"B/s"},
    {L"TimeSpan", SensorType::Other, L"s"},
    {L"Timing", SensorType::Other, L"ns"},
    {L"Energy", SensorType::Other, L"mWh"},
    {L"Noise", SensorType::Other, L"dBA"},
    {L"Conductivity", SensorType::Other, L"\u00B5S/cm"},
    {L"Humidity", SensorType::Other, L"%"},
};

// Null covers a short row, a value that is not text and an empty text alike, so callers test only
// the pointer. It points into the row and is good only while the row stays unchanged.
const std::wstring* textOf(const WmiRow& row, size_t column) {
    if (column >= row.size() || row[column].kind != WmiValue::Kind::Text || row[column].text.empty()) return nullptr;
    return &row[column].text;
}

// Never negative: with a deadline of 1400, a clock at 1150 gives 250, and one at 1400 or later
// gives 0.
int remainingMs(int64_t deadlineMs) {
    int64_t left = deadlineMs - Tiravo::clock().nowMs();
    return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

// Rows are indexed by position, so the order must match the Sensor enum in hardwareMonitorColumns:
// Parent is second here and SensorParent is 1.
const std::vector<std::wstring>& hardwareMonitorSensorProperties() {
    static const std::vector<std::wstring> names{L"Name", L"Parent", L"SensorType", L"Value"};
    return names;
}

// Same rule as above, with the Hardware enum: Identifier is 0 and Name is 1.
const std::vector<std::wstring>& hardwareMonitorHardwareProperties() {
    static const std::vector<std::wstring> names{L"Identifier", L"Name"};
    return names;
}

// The match is exact, case included. Both outputs are written on failure too, so a caller may
// ignore the result, as hardwareMonitorReadings does.
bool hardwareMonitorSensorType(const std::wstring& name, SensorType& type, std::wstring& unit) {
    for (const auto& entry : sensorTypes) {
        if (name == entry.name) {
            type = entry.type;
            unit = entry.unit;
            return true;
        }
    }
    type = SensorType::Other;
    unit.clear();
    return false;
}

std::map<std::wstring, std::wstring> hardwareMonitorNames(const std::vector<WmiRow>& hardware) {
    using namespace hardwareMonitorColumns;
    std::map<std::wstring, std::wstring> names;
    for (const auto& row : hardware) {
        const std::wstring* id = textOf(row, HardwareIdentifier);
        const std::wstring* name = textOf(row, HardwareName);
        // emplace keeps the first name when an identifier comes twice.
        if (id && name) names.emplace(*id, *name);
    }
    return names;
}

SensorSet hardwareMonitorReadings(const std::vector<WmiRow>& sensors,
                                  const std::map<std::wstring, std::wstring>& hardwareNames) {
    using namespace hardwareMonitorColumns;
    SensorSet readings;
    readings.reserve(sensors.size());
    for (const auto& row : sensors) {
        const std::wstring* label = textOf(row, SensorName);
        const std::wstring* parent = textOf(row, SensorParent);
        const std::wstring* typeName = textOf(row, SensorTypeName);
        if (!label || !parent || !typeName) continue;
        // A sensor without a reading yet comes as null or as NaN.
        if (SensorValue >= row.size() || row[SensorValue].kind != WmiValue::Kind::Number ||
            !std::isfinite(row[SensorValue].number))
            continue;

        SensorReading reading;
        // An unknown type does not drop the row; it becomes Other without a unit.
        hardwareMonitorSensorType(*typeName, reading.type, reading.unit);
        reading.deviceId = *parent;
        // A parent with no known name still gives a reading: device stays empty and deviceId tells
        // the hardware apart. This is what remains when the names query fails.
        if (auto found = hardwareNames.find(*parent); found != hardwareNames.end()) reading.device = found->second;
        reading.label = *label;
        reading.value = row[SensorValue].number;
        readings.push_back(std::move(reading));
    }
    return readings;
}

HardwareMonitor::HardwareMonitor() : HardwareMonitor(std::make_unique<SystemWmi>()) {}

HardwareMonitor::HardwareMonitor(std::unique_ptr<WmiQuery> wmi) : HardwareMonitor(std::move(wmi), Limits{}) {}

// The order of programs is their priority: read tries the first one first, and name falls back to
// it while there is no source.
HardwareMonitor::HardwareMonitor(std::unique_ptr<WmiQuery> wmi, Limits limits)
    : wmi(std::move(wmi)),
      limits(limits),
      programs{{libreNamespace, L"LibreHardwareMonitor"}, {openNamespace, L"OpenHardwareMonitor"}} {}

HardwareMonitor::~HardwareMonitor() = default;

std::wstring HardwareMonitor::name() const { return source ? source->name : programs[0].name; }

// Puts the program off until retryAtMs and forgets its names, so they are asked afresh when it
// returns. The last set is cleared only if this program gave it; a failing program that is not the
// source leaves the other's readings alone.
void HardwareMonitor::dropped(Program& program, int64_t nowMs) {
    program.retryAtMs = nowMs + limits.retryEveryMs;
    program.timeouts = 0;
    program.hardware.clear();
    if (source == &program) {
        source = nullptr;
        last.clear();
    }
}

// Names change only with the hardware, so they are asked again only when a
// sensor names a parent not seen yet, with a deadline of their own: a
// monitor that takes 50 ms a query has its names, and a names query that
// fails leaves the readings with the names known, to be asked again next time.
void HardwareMonitor::askNames(Program& program, const std::vector<WmiRow>& sensors) {
    // One unknown parent is enough, since the query fetches all hardware at once. With no sensor
    // rows nothing is unknown and no query is made.
    bool unknownParent = false;
    for (const auto& row : sensors) {
        const std::wstring* parent = textOf(row, hardwareMonitorColumns::SensorParent);
        if (parent && !program.hardware.count(*parent)) {
            unknownParent = true;
            break;
        }
    }
    if (!unknownParent) return;
    std::vector<WmiRow> hardware;
    if (wmi->select(program.nameSpace, L"Hardware", hardwareMonitorHardwareProperties(), hardware,
                    limits.namesTimeoutMs) == WmiStatus::Ok)
        program.hardware = hardwareMonitorNames(hardware);
}

// The sensors come first because their parents decide whether names are needed. Only the sensor
// query counts against the deadline, and on failure readings is left untouched.
WmiStatus HardwareMonitor::readFrom(Program& program, SensorSet& readings, int64_t deadlineMs) {
    std::vector<WmiRow> sensors;
    WmiStatus status =
        wmi->select(program.nameSpace, L"Sensor", hardwareMonitorSensorProperties(), sensors, remainingMs(deadlineMs));
    if (status != WmiStatus::Ok) return status;
    askNames(program, sensors);
    readings = hardwareMonitorReadings(sensors, program.hardware);
    return WmiStatus::Ok;
}

bool HardwareMonitor::read(SensorSet& readings) {
    const int64_t now = Tiravo::clock().nowMs();
    // With queryEveryMs at 1000, a query at 10000 answers reads up to 10999 from last. The test
    // now >= lastQueryMs lets a clock that was set back query at once instead of waiting to catch
    // up.
    if (queried && now >= lastQueryMs && now - lastQueryMs < limits.queryEveryMs) {
        readings = last;
        return !last.empty();
    }
    queried = true;
    // Stamped before the queries, so failed rounds are spaced out like good ones.
    lastQueryMs = now;
    const int64_t deadline = now + limits.queryTimeoutMs;

    for (auto& program : programs) {
        // A program dropped at 10000 is skipped until 15000, which leaves the whole deadline to
        // the other one.
        if (now < program.retryAtMs) continue;
        // The time is spent: the next read goes on from here.
        if (remainingMs(deadline) <= 0) {
            readings = last;
            return !last.empty();
        }
        SensorSet set;
        switch (readFrom(program, set, deadline)) {
        case WmiStatus::Ok:
            program.timeouts = 0;
            // The namespace can outlive its program: no sensors is not running.
            if (set.empty()) {
                if (source == &program) dropped(program, now);
                // Undoes the delay dropped may have just set: the namespace answered, so the
                // program is asked again in the next round and picked up soon after it starts.
                program.retryAtMs = 0;
                continue;
            }
            last = std::move(set);
            // Set on every good read, so LibreHardwareMonitor takes over from OpenHardwareMonitor
            // as soon as it answers with sensors.
            source = &program;
            readings = last;
            return true;
        case WmiStatus::TimedOut:
            // Slow now and then keeps the last set; slow for good counts as gone.
            if (++program.timeouts < limits.timeoutsTolerated) {
                // With timeoutsTolerated at 3, the first and second timeouts in a row return here
                // and the third drops the program. The other program is not tried, as the slow
                // query has used up the shared deadline.
                readings = last;
                return !last.empty();
            }
            dropped(program, now);
            continue;
        case WmiStatus::NoNamespace:
        case WmiStatus::Failed:
            dropped(program, now);
            continue;
        }
    }
    // Reached only when each program was skipped, empty or dropped.
    source = nullptr;
    last.clear();
    readings.clear();
    return false;
}
