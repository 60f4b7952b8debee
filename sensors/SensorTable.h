#pragma once
// Which reading of a sensor program is which panel figure. Both programs
// name their devices and readings in their own way; the tables in
// SensorTable.cpp list those names, best first, so a new name is a new row.

#include "GpuVendor.h"
#include "SensorSet.h"

#include <cstdint>
#include <string>
#include <vector>

struct ProcessorFigures {
    std::wstring name;           // from the processor's sensor, "AMD Ryzen 7 5800X"
    bool hasTemperature = false;
    double temperature = 0.0;    // in the unit the program gives
    bool fahrenheit = false;
    bool hasClock = false;
    double clockMhz = 0.0;       // the fastest core
    bool hasBus = false;
    double busMhz = 0.0;
    bool hasVoltage = false;
    double volts = 0.0;          // core voltage, else VID
};

struct GpuFigures {
    bool found = false;
    std::wstring name;
    GpuStats stats;  // Celsius, kHz, percent; a figure not found keeps its flag false
};

// A display adapter as the system lists it (DXGI): what a sensor program
// leaves out of a card, its name and how much memory it has.
struct DisplayAdapter {
    std::wstring name;             // "AMD Radeon RX 7800 XT"
    uint64_t dedicatedBytes = 0;   // video memory of its own
    uint64_t sharedBytes = 0;      // system memory it may use
};

// The first processor's figures; a figure whose value is absurd (a
// processor at 6,000 degrees, a negative clock) counts as missing.
ProcessorFigures processorFigures(const SensorSet& readings);

// The card: a discrete one before an integrated one, else the first; a
// machine's own graphics whose readings come inside the processor's sensor
// count as an integrated card. The adapters give the name a program leaves
// out and the total memory it does not give; they are matched by name.
GpuFigures gpuFigures(const SensorSet& readings, const std::vector<DisplayAdapter>& adapters = {});

// Whether a card of this name is a processor's own graphics.
bool isIntegratedGraphics(const std::wstring& name);

// Every card, in the program's order, each with the figures gpuFigures
// gives when it is the only one.
std::vector<GpuFigures> gpuCards(const SensorSet& readings, const std::vector<DisplayAdapter>& adapters = {});

// "3600.00MHz (100.00 x 36.00)" with a bus clock, "3600.00MHz" without.
std::wstring processorClockText(const ProcessorFigures& figures);
