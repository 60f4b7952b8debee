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

// What one read of a source gave.
enum class SourceState {
    Silent,        // not running, or nothing usable
    ReadingsOnly,  // readings, but no processor temperature: its card can still be shown
    Answered,      // the processor's figures
};

class ProcessorSource {
public:
    virtual ~ProcessorSource() = default;
    virtual SensorSource id() const = 0;
    virtual std::wstring name() const = 0;
    // Reads now; only an Answered read refreshes the processor fields of stats.
    virtual SourceState read(ProcessorReading& stats) = 0;
    // The readings of the last read that gave any, for a card no vendor
    // library reads; null for a source without them.
    virtual const SensorSet* readings() const { return nullptr; }
    // What the user can do about the last read; empty when it answered or
    // when the source has nothing better than the table's start hint.
    virtual std::wstring hint() const { return {}; }
    virtual void configure(const WebServerSettings&) {}
};

// Core Temp's shared data, through a proxy made anew each read: no figure of
// an earlier read outlives a Core Temp that stopped.
class CoreTempSource : public ProcessorSource {
public:
    SensorSource id() const override { return SensorSource::CoreTemp; }
    std::wstring name() const override { return L"CoreTemp"; }
    SourceState read(ProcessorReading& stats) override;
};

// A sensor program's readings through the naming table.
class ProgramSource : public ProcessorSource {
public:
    // noTemperatureHint is shown while the program runs without a processor temperature.
    ProgramSource(SensorSource id, std::unique_ptr<SensorProgram> program, std::wstring noTemperatureHint = {})
        : sourceId(id), program(std::move(program)), noTemperatureHint(std::move(noTemperatureHint)) {}
    SensorSource id() const override { return sourceId; }
    std::wstring name() const override { return program->name(); }
    SourceState read(ProcessorReading& stats) override;
    const SensorSet* readings() const override { return state != SourceState::Silent ? &set : nullptr; }
    std::wstring hint() const override;
    void configure(const WebServerSettings& settings) override { program->configure(settings); }

private:
    SensorSource sourceId;
    std::unique_ptr<SensorProgram> program;
    std::wstring noTemperatureHint;
    SensorSet set;
    SourceState state = SourceState::Silent;
};

// The sources, one row each, in Automatic's order.
struct SourceEntry {
    SensorSource id;
    const wchar_t* name;       // as Settings lists it
    const wchar_t* startHint;  // shown while it is chosen and silent
    std::unique_ptr<ProcessorSource> (*open)();
};
const std::vector<SourceEntry>& sourceTable();
// The row of id; null for Automatic and for a value no row has.
const SourceEntry* sourceEntry(SensorSource id);
// Every row's source, opened.
std::vector<std::unique_ptr<ProcessorSource>> standardSources();

class SourceChoice {
public:
    explicit SourceChoice(std::vector<std::unique_ptr<ProcessorSource>> sources) : sources(std::move(sources)) {}

    // One cycle: sets sensorSourceAnswered and the hint.
    void cycle(SensorSource chosen, ProcessorReading& stats);
    // The hint shown while the chosen source (or, under Automatic, every one) is silent.
    static std::wstring startHint(SensorSource chosen);
    // The source whose readings the card comes from: the one that answered
    // in the last cycle, else one that gave readings only; null when none.
    const ProcessorSource* inUse() const { return current; }
    void configure(const WebServerSettings& settings);

private:
    std::vector<std::unique_ptr<ProcessorSource>> sources;
    const ProcessorSource* current = nullptr;
};
