#include "SensorSources.h"

#include "CoreTemp.h"
#include "HardwareMonitor.h"
#include "HwInfo.h"
#include "SensorTable.h"
#include "ProcessorReading.h"

bool CoreTempSource::read(ProcessorReading& stats) {
    CoreTempProxy proxy;
    applyCoreTemp(proxy, stats);
    return stats.coreTempRunning;
}

bool ProgramSource::read(ProcessorReading& stats) {
    valid = program->read(set);
    if (!valid) return false;
    ProcessorFigures cpu = processorFigures(set);
    if (!cpu.hasTemperature) return false;
    stats.isFahrenheit = cpu.fahrenheit;
    stats.cpuName = cpu.name;
    stats.cpuSpeed = processorClockText(cpu);
    stats.cpuVid = cpu.hasVoltage ? static_cast<float>(cpu.volts) : 0.0f;
    stats.cpuTemp = static_cast<int32_t>(cpu.temperature);  // inside the table's range: no overflow
    return true;
}

std::vector<std::unique_ptr<ProcessorSource>> standardSources() {
    std::vector<std::unique_ptr<ProcessorSource>> sources;
    sources.push_back(std::make_unique<CoreTempSource>());
    sources.push_back(std::make_unique<ProgramSource>(SensorSource::HWiNFO, std::make_unique<HwInfoProgram>()));
    sources.push_back(
        std::make_unique<ProgramSource>(SensorSource::HardwareMonitor, std::make_unique<HardwareMonitor>()));
    return sources;
}

std::wstring SourceChoice::hint(SensorSource chosen) {
    switch (chosen) {
        case SensorSource::Automatic: break;
        case SensorSource::CoreTemp: return L"Start CoreTemp!";
        case SensorSource::HWiNFO: return L"Start HWiNFO!";
        case SensorSource::HardwareMonitor: return L"Start LibreHardwareMonitor!";
    }
    return L"Start CoreTemp!";
}

void SourceChoice::cycle(SensorSource chosen, ProcessorReading& stats) {
    current = nullptr;
    for (const auto& source : sources) {
        if (chosen != SensorSource::Automatic && source->id() != chosen) continue;
        if (source->read(stats)) {
            current = source.get();
            break;
        }
    }
    stats.coreTempRunning = current != nullptr;
    stats.sensorHint = hint(chosen);
}
