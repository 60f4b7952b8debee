#pragma once
// The sources of the processor's figures, and the choice among them in
// every collection cycle: the one the user named, or under Automatic the
// first that runs and gives a processor temperature. Tried anew each cycle,
// so a source that stops is followed by the next in the same cycle and one
// that comes back is taken again.

#include "SensorSource.h"
#include "SensorSet.h"

#include <memory>
#include <string>
#include <vector>

struct ProcessorReading;

class ProcessorSource {
public:
    virtual ~ProcessorSource() = default;
    virtual SensorSource id() const = 0;
    virtual std::wstring name() const = 0;
    // Reads now. True when it runs and gives a processor temperature: then
    // (and only then) the processor fields of stats are refreshed.
    virtual bool read(ProcessorReading& stats) = 0;
    // The readings of the last successful read, for a card no vendor
    // library reads; null for a source without them.
    virtual const SensorSet* readings() const { return nullptr; }
};

// Core Temp's shared data, through a proxy made anew each read: no figure of
// an earlier read outlives a Core Temp that stopped.
class CoreTempSource : public ProcessorSource {
public:
    SensorSource id() const override { return SensorSource::CoreTemp; }
    std::wstring name() const override { return L"CoreTemp"; }
    bool read(ProcessorReading& stats) override;
};

// A sensor program's readings through the naming table.
class ProgramSource : public ProcessorSource {
public:
    ProgramSource(SensorSource id, std::unique_ptr<SensorProgram> program)
        : sourceId(id), program(std::move(program)) {}
    SensorSource id() const override { return sourceId; }
    std::wstring name() const override { return program->name(); }
    bool read(ProcessorReading& stats) override;
    const SensorSet* readings() const override { return valid ? &set : nullptr; }

private:
    SensorSource sourceId;
    std::unique_ptr<SensorProgram> program;
    SensorSet set;
    bool valid = false;
};

// Core Temp, HWiNFO, then the hardware monitor, in that order.
std::vector<std::unique_ptr<ProcessorSource>> standardSources();

class SourceChoice {
public:
    explicit SourceChoice(std::vector<std::unique_ptr<ProcessorSource>> sources) : sources(std::move(sources)) {}

    // One cycle: sets coreTempRunning (a source answered) and the hint.
    void cycle(SensorSource chosen, ProcessorReading& stats);
    // The hint shown while no source answers.
    static std::wstring hint(SensorSource chosen);
    // The source that answered in the last cycle, or null.
    const ProcessorSource* inUse() const { return current; }

private:
    std::vector<std::unique_ptr<ProcessorSource>> sources;
    const ProcessorSource* current = nullptr;
};
