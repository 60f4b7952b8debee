/*
 * Opens the processor sources and picks, each cycle, the one whose figures are shown. A source's
 * read reports Answered, ReadingsOnly or Silent, and SourceChoice::cycle stops at the first that
 * answered, gathering a hint from those it passes. The table gives the sources' order, their start
 * hints and the functions that open them.
 */
#include "SensorSources.h"

#include "CoreTemp.h"
#include "HardwareMonitor.h"
#include "HwInfo.h"
#include "MonitorWorker.h"
#include "ProcessorReading.h"
#include "SensorTable.h"
#include "SourceHints.h"
#include "WebServer.h"

#include <cmath>

namespace {

std::unique_ptr<ProcessorSource> openCoreTemp() { return std::make_unique<CoreTempSource>(); }

std::unique_ptr<ProcessorSource> openHwInfo() {
    return std::make_unique<ProgramSource>(SensorSource::HWiNFO, std::make_unique<HwInfoProgram>());
}

// The monitors are read on a worker thread of their own: WMI and HTTP can
// take long, the frame loop must not.
std::unique_ptr<ProcessorSource> openWebServer() {
    auto worker = std::make_unique<WorkerProgram>(
        L"LibreHardwareMonitor", [] { return std::unique_ptr<SensorProgram>(std::make_unique<LibreWebServer>()); },
        false);
    return std::make_unique<ProgramSource>(SensorSource::LibreWebServer, std::move(worker), sourceHints::runAsAdministrator);
}

std::unique_ptr<ProcessorSource> openWmiMonitor() {
    // The last argument has the worker enter a COM apartment before it calls the opener; the
    // monitor is also destroyed on that thread before the apartment is left.
    auto worker = std::make_unique<WorkerProgram>(
        L"LibreHardwareMonitor", [] { return std::unique_ptr<SensorProgram>(std::make_unique<HardwareMonitor>()); },
        true);
    return std::make_unique<ProgramSource>(SensorSource::HardwareMonitor, std::move(worker), sourceHints::runAsAdministrator);
}

}  // namespace

SourceState CoreTempSource::read(ProcessorReading& stats) {
    CoreTempProxy proxy;
    applyCoreTemp(proxy, stats);
    return stats.sensorSourceAnswered ? SourceState::Answered : SourceState::Silent;
}

SourceState ProgramSource::read(ProcessorReading& stats) {
    // The state is kept because hint() explains the latest read, so read must come first in a
    // cycle.
    state = program->read(set) ? SourceState::ReadingsOnly : SourceState::Silent;
    if (state == SourceState::Silent) return state;
    ProcessorFigures cpu = processorFigures(set);
    // Returning before stats is touched leaves no half-filled figures behind for the next source.
    if (!cpu.hasTemperature) return state;
    state = SourceState::Answered;
    stats.isFahrenheit = cpu.fahrenheit;
    stats.cpuName = cpu.name;
    stats.cpuSpeed = processorClockText(cpu);
    // Zero replaces the voltage an earlier cycle may have left.
    stats.cpuVid = cpu.hasVoltage ? static_cast<float>(cpu.volts) : 0.0f;
    // Rounded: 84.9 is 85, where the amber starts. Inside the table's range: no overflow.
    stats.cpuTemp = static_cast<int32_t>(std::lround(cpu.temperature));
    return state;
}

std::wstring ProgramSource::hint() const {
    if (state == SourceState::ReadingsOnly) return noTemperatureHint;
    return state == SourceState::Silent ? program->hint() : std::wstring();
}

const std::vector<SourceEntry>& sourceTable() {
    // The row order matters: standardSources opens in it, and the front row also supplies the
    // start hint when a choice has no row. The table is built once, so pointers from sourceEntry
    // stay valid.
    static const std::vector<SourceEntry> table = {
        {SensorSource::CoreTemp, L"Core Temp", L"Start CoreTemp!", openCoreTemp},
        {SensorSource::HWiNFO, L"HWiNFO", L"Start HWiNFO!", openHwInfo},
        {SensorSource::LibreWebServer, L"LibreHardwareMonitor (web server)", L"Start LibreHardwareMonitor!",
         openWebServer},
        {SensorSource::HardwareMonitor, L"Libre- or OpenHardwareMonitor (WMI)",
         L"Start LibreHardwareMonitor!", openWmiMonitor},
    };
    return table;
}

const SourceEntry* sourceEntry(SensorSource id) {
    for (const auto& entry : sourceTable())
        if (entry.id == id) return &entry;
    return nullptr;
}

std::vector<std::unique_ptr<ProcessorSource>> standardSources() {
    std::vector<std::unique_ptr<ProcessorSource>> sources;
    for (const auto& entry : sourceTable()) sources.push_back(entry.open());
    return sources;
}

std::wstring SourceChoice::startHint(SensorSource chosen) {
    const SourceEntry* entry = sourceEntry(chosen);
    return entry ? entry->startHint : sourceTable().front().startHint;
}

void SourceChoice::configure(const WebServerSettings& settings) {
    // Sources not chosen get the settings too, so a later switch finds them in place.
    for (const auto& source : sources) source->configure(settings);
}

void SourceChoice::cycle(SensorSource chosen, ProcessorReading& stats) {
    current = nullptr;
    bool answered = false;
    std::wstring hint;
    for (const auto& source : sources) {
        // A source skipped here is not read at all; one behind a worker lets that worker fall
        // asleep after 3000 ms unasked.
        if (chosen != SensorSource::Automatic && source->id() != chosen) continue;
        SourceState state = source->read(stats);
        if (state == SourceState::Answered) {
            current = source.get();
            answered = true;
            break;
        }
        // A program that runs but is not usable says why before any start hint.
        if (hint.empty()) hint = source->hint();
        // The first source with readings but no temperature stays current unless a later one
        // answers: with HWiNFO giving only readings and the web server answering, the web server
        // replaces it.
        if (state == SourceState::ReadingsOnly && !current) current = source.get();
    }
    // Set from this loop's outcome, whatever the sources themselves left in the flag.
    stats.sensorSourceAnswered = answered;
    stats.sensorHint = hint.empty() ? startHint(chosen) : hint;
}
