#include "SensorTable.h"

#include "CoreTemp.h"

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <cwctype>
#include <optional>
#include <vector>

namespace {

enum class Part { Processor, Gpu };

// How a device is known: HWiNFO by its sensor's name, the hardware monitors
// by their identifier. Drives, boards, memory and the rest match no row and
// are never taken: a board's "CPU" temperature or a hot drive is not the processor.
struct DeviceRule {
    Part part;
    bool byId;
    const wchar_t* prefix;
};
constexpr DeviceRule deviceRules[] = {
    {Part::Processor, false, L"CPU [#"},  // "CPU [#0]: AMD Ryzen 7 5800X: Enhanced"
    {Part::Processor, true, L"/amdcpu/"},
    {Part::Processor, true, L"/intelcpu/"},
    {Part::Gpu, false, L"GPU [#"},   // "GPU [#0]: Intel Arc A770: "
    {Part::Gpu, false, L"dGPU [#"},  // "dGPU [#0]: AMD Radeon RX 7800 XT: ASUS TUF RX 7800 XT GAMING OC"
    {Part::Gpu, false, L"iGPU [#"},  // "iGPU [#1]: AMD Radeon 610M"
    {Part::Gpu, true, L"/gpu-nvidia/"},
    {Part::Gpu, true, L"/gpu-amd/"},
    {Part::Gpu, true, L"/gpu-intel"},  // also "/gpu-intel-integrated/"
    {Part::Gpu, true, L"/nvidiagpu/"},
    {Part::Gpu, true, L"/atigpu/"},
};

// A card whose name or identifier holds one of these is the processor's
// own; a discrete card beside it is taken first. isIntegratedGraphics
// also reads the model after "Radeon" and "Arc".
constexpr const wchar_t* integratedMarks[] = {
    L"integrated", L"iGPU [#", L"UHD Graphics", L"Iris", L"HD Graphics",
};

// HWiNFO gives Intel's built-in graphics no sensor of their own: "GPU Clock",
// "GPU D3D Usage" and the like come inside "CPU [#0]: ...: Enhanced", and
// their temperature is the processor's "CPU Graphics".
constexpr const wchar_t* processorGraphicsPrefix = L"GPU ";
constexpr const wchar_t* processorGraphicsLabels[] = {L"CPU Graphics", L"CPU GT Cores (Graphics)"};
constexpr const wchar_t* processorGraphicsKey = L" graphics";
constexpr const wchar_t* unnamedGraphics = L"Integrated graphics";

enum class Figure {
    CpuTemperature,
    CpuClock,
    CpuBus,
    CpuVoltage,
    GpuTemperature,
    GpuLoad,
    GpuClock,
    GpuMemoryPercent,
    GpuMemoryUsed,
    GpuMemoryTotal,
    GpuSharedUsed,
    GpuSharedTotal,
};

enum class Match { Exact, Prefix, Contains };
enum class Pick { First, Highest };

// One way a figure is named. For each figure the lowest rank with a
// reading wins; among that rank's readings Pick says which.
struct FigureRule {
    Figure figure;
    int rank;
    SensorType type;
    Match match;
    const wchar_t* label;
    Pick pick = Pick::First;
};

using T = SensorType;
constexpr FigureRule figureRules[] = {
    // The processor's own package or Tctl/Tdie figure, as each program names it.
    {Figure::CpuTemperature, 0, T::Temperature, Match::Exact, L"CPU (Tctl/Tdie)"},  // HWiNFO, AMD
    {Figure::CpuTemperature, 0, T::Temperature, Match::Exact, L"Core (Tctl/Tdie)"},  // monitors, AMD
    {Figure::CpuTemperature, 1, T::Temperature, Match::Exact, L"CPU Package"},  // both, Intel
    {Figure::CpuTemperature, 2, T::Temperature, Match::Exact, L"CPU (Tdie)"},
    {Figure::CpuTemperature, 2, T::Temperature, Match::Exact, L"Core (Tdie)"},
    {Figure::CpuTemperature, 3, T::Temperature, Match::Exact, L"CPU (Tctl)"},
    {Figure::CpuTemperature, 3, T::Temperature, Match::Exact, L"Core (Tctl)"},
    {Figure::CpuTemperature, 4, T::Temperature, Match::Exact, L"CPU Die (average)"},
    {Figure::CpuTemperature, 5, T::Temperature, Match::Exact, L"Core Max"},
    // Else the hottest core.
    {Figure::CpuTemperature, 6, T::Temperature, Match::Prefix, L"Core", Pick::Highest},
    {Figure::CpuTemperature, 6, T::Temperature, Match::Prefix, L"CPU Core #", Pick::Highest},
    {Figure::CpuTemperature, 6, T::Temperature, Match::Prefix, L"P-core", Pick::Highest},
    {Figure::CpuTemperature, 6, T::Temperature, Match::Prefix, L"E-core", Pick::Highest},

    // The fastest core, P- and E-cores alike.
    {Figure::CpuClock, 0, T::Clock, Match::Prefix, L"Core", Pick::Highest},  // "Core 0 Clock (perf #1/1)", "Core #1"
    {Figure::CpuClock, 0, T::Clock, Match::Prefix, L"CPU Core #", Pick::Highest},
    {Figure::CpuClock, 0, T::Clock, Match::Prefix, L"P-core", Pick::Highest},
    {Figure::CpuClock, 0, T::Clock, Match::Prefix, L"E-core", Pick::Highest},
    {Figure::CpuBus, 0, T::Clock, Match::Exact, L"Bus Clock"},  // HWiNFO
    {Figure::CpuBus, 0, T::Clock, Match::Exact, L"Bus Speed"},  // monitors

    // The core voltage where it is measured, else the VID asked for.
    {Figure::CpuVoltage, 0, T::Voltage, Match::Prefix, L"CPU Core Voltage"},  // "CPU Core Voltage (SVI2 TFN)"
    {Figure::CpuVoltage, 0, T::Voltage, Match::Prefix, L"CPU VDDCR_VDD Voltage"},  // HWiNFO, Zen 4: "(SVI3 TFN)"
    {Figure::CpuVoltage, 0, T::Voltage, Match::Prefix, L"Core (SVI"},         // monitors, AMD
    {Figure::CpuVoltage, 0, T::Voltage, Match::Exact, L"VDDCR"},              // LibreHardwareMonitor, Zen 4
    {Figure::CpuVoltage, 1, T::Voltage, Match::Exact, L"CPU Core"},           // monitors, Intel
    {Figure::CpuVoltage, 1, T::Voltage, Match::Exact, L"Vcore"},
    {Figure::CpuVoltage, 2, T::Voltage, Match::Prefix, L"Core VIDs"},         // "Core VIDs (avg)"
    {Figure::CpuVoltage, 2, T::Voltage, Match::Prefix, L"CPU Core VID"},
    {Figure::CpuVoltage, 3, T::Voltage, Match::Contains, L"VID", Pick::Highest},  // "Core 0 VID", "Core #1 VID"

    {Figure::GpuTemperature, 0, T::Temperature, Match::Exact, L"GPU Temperature"},  // HWiNFO
    {Figure::GpuTemperature, 0, T::Temperature, Match::Exact, L"GPU Core"},         // monitors
    {Figure::GpuTemperature, 1, T::Temperature, Match::Exact, L"GPU Thermal Diode"},  // HWiNFO, older AMD
    {Figure::GpuTemperature, 1, T::Temperature, Match::Exact, L"GPU Core Temperature"},
    {Figure::GpuTemperature, 2, T::Temperature, Match::Exact, L"CPU Graphics"},  // inside the processor's sensor
    {Figure::GpuTemperature, 2, T::Temperature, Match::Exact, L"CPU GT Cores (Graphics)"},
    {Figure::GpuLoad, 0, T::Usage, Match::Exact, L"GPU Core Load"},
    {Figure::GpuLoad, 0, T::Usage, Match::Exact, L"GPU Core"},
    {Figure::GpuLoad, 1, T::Usage, Match::Exact, L"GPU Utilization"},
    {Figure::GpuLoad, 1, T::Usage, Match::Exact, L"GPU Load"},
    {Figure::GpuLoad, 2, T::Usage, Match::Exact, L"GPU D3D Usage"},
    {Figure::GpuLoad, 2, T::Usage, Match::Exact, L"D3D 3D"},
    {Figure::GpuClock, 0, T::Clock, Match::Exact, L"GPU Clock"},
    {Figure::GpuClock, 0, T::Clock, Match::Exact, L"GPU Core"},
    // RDNA3 has no "GPU Clock": the shaders' clock is the engine's.
    {Figure::GpuClock, 1, T::Clock, Match::Exact, L"GPU Shader Clock"},
    {Figure::GpuClock, 2, T::Clock, Match::Exact, L"GPU Front End Clock"},
    {Figure::GpuMemoryPercent, 0, T::Usage, Match::Exact, L"GPU Memory Usage"},  // HWiNFO, in %
    {Figure::GpuMemoryPercent, 0, T::Usage, Match::Exact, L"GPU Memory"},        // monitors, not AMD's
    // Memory in use in MB: HWiNFO's AMD "GPU Memory Usage" is in MB, NVIDIA's "Allocated".
    {Figure::GpuMemoryUsed, 0, T::Other, Match::Exact, L"GPU Memory Used"},
    {Figure::GpuMemoryUsed, 0, T::Other, Match::Exact, L"GPU Memory Usage"},
    {Figure::GpuMemoryUsed, 0, T::Other, Match::Exact, L"GPU Memory Allocated"},
    {Figure::GpuMemoryUsed, 1, T::Other, Match::Exact, L"D3D Dedicated Memory Used"},
    {Figure::GpuMemoryUsed, 1, T::Other, Match::Exact, L"GPU D3D Memory Dedicated"},
    {Figure::GpuMemoryTotal, 0, T::Other, Match::Exact, L"GPU Memory Total"},
    {Figure::GpuMemoryTotal, 1, T::Other, Match::Exact, L"D3D Dedicated Memory Total"},
    // What a processor's own graphics take of the system's memory.
    {Figure::GpuSharedUsed, 0, T::Other, Match::Exact, L"GPU D3D Memory Dynamic"},
    {Figure::GpuSharedUsed, 0, T::Other, Match::Exact, L"D3D Shared Memory Used"},
    {Figure::GpuSharedTotal, 0, T::Other, Match::Exact, L"D3D Shared Memory Total"},  // LibreHardwareMonitor 0.9.5
};

// Readings that a prefix above would take but that are not the figure.
struct Exclusion {
    Figure figure;
    const wchar_t* contains;
};
constexpr Exclusion exclusions[] = {
    {Figure::CpuTemperature, L"Distance"},  // "Core #0 Distance to TjMAX": a margin, not a temperature
    {Figure::CpuTemperature, L"TjMax"},
    {Figure::CpuTemperature, L"Throttl"},
    {Figure::CpuTemperature, L"Limit"},
    {Figure::CpuClock, L"Effective"},  // time-averaged, lower than the clock
    {Figure::CpuClock, L"Ratio"},
    {Figure::CpuVoltage, L"SoC"},
};

// Readings of one program's cards that bear a figure's name but are not it:
// LibreHardwareMonitor's AMD "GPU Memory" load is the memory controller's
// activity, not the memory in use.
struct DeviceExclusion {
    Figure figure;
    const wchar_t* idPrefix;
    const wchar_t* label;
};
constexpr DeviceExclusion deviceExclusions[] = {
    {Figure::GpuMemoryPercent, L"/gpu-amd/", L"GPU Memory"},
    {Figure::GpuMemoryPercent, L"/atigpu/", L"GPU Memory"},
};

// A monitor publishes a sensor it has no value for as 0: no processor or
// card runs at 0 degrees, 0 MHz or 0 volts.
constexpr Figure zeroIsMissing[] = {
    Figure::CpuTemperature, Figure::CpuClock, Figure::CpuBus, Figure::CpuVoltage,
    Figure::GpuTemperature, Figure::GpuClock,
};

// What a real figure can be; outside it, the reading is a fault.
struct Range {
    Figure figure;
    double lowest, highest;  // temperatures in degrees Celsius
};
constexpr Range ranges[] = {
    {Figure::CpuTemperature, -50.0, 150.0}, {Figure::GpuTemperature, -50.0, 150.0},
    {Figure::CpuClock, 1.0, 10000.0},       {Figure::CpuBus, 1.0, 1000.0},
    {Figure::CpuVoltage, 0.1, 3.0},         {Figure::GpuLoad, 0.0, 100.0},
    {Figure::GpuClock, 0.0, 10000.0},       {Figure::GpuMemoryPercent, 0.0, 100.0},
    {Figure::GpuMemoryUsed, 0.0, 1e9},      {Figure::GpuMemoryTotal, 1.0, 1e9},
    {Figure::GpuSharedUsed, 0.0, 1e9},      {Figure::GpuSharedTotal, 1.0, 1e9},
};

wchar_t lower(wchar_t c) { return static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c))); }

bool sameText(const std::wstring& a, const wchar_t* b, size_t at, size_t length) {
    for (size_t i = 0; i < length; ++i)
        if (lower(a[at + i]) != lower(b[i])) return false;
    return true;
}

bool startsWith(const std::wstring& text, const wchar_t* prefix) {
    size_t n = std::wcslen(prefix);
    return text.size() >= n && sameText(text, prefix, 0, n);
}

bool sameTextAt(const std::wstring& text, size_t at, const wchar_t* part) {
    size_t n = std::wcslen(part);
    return at + n <= text.size() && sameText(text, part, at, n);
}

bool contains(const std::wstring& text, const wchar_t* part) {
    size_t n = std::wcslen(part);
    for (size_t at = 0; at + n <= text.size(); ++at)
        if (sameText(text, part, at, n)) return true;
    return false;
}

bool matches(const std::wstring& label, Match match, const wchar_t* text) {
    switch (match) {
        case Match::Exact: return label.size() == std::wcslen(text) && startsWith(label, text);
        case Match::Prefix: return startsWith(label, text);
        case Match::Contains: return contains(label, text);
    }
    return false;
}

bool isFahrenheit(const std::wstring& unit) { return !unit.empty() && lower(unit.back()) == L'f'; }

bool inRange(Figure figure, const SensorReading& reading) {
    double value = reading.value;
    if (!std::isfinite(value)) return false;
    if (value == 0.0)
        for (Figure f : zeroIsMissing)
            if (f == figure) return false;
    if (reading.type == SensorType::Temperature && isFahrenheit(reading.unit)) value = (value - 32.0) * 5.0 / 9.0;
    for (const Range& r : ranges)
        if (r.figure == figure) return value >= r.lowest && value <= r.highest;
    return true;
}

// The device a reading belongs to: part, the key its readings share and the name shown.
struct Device {
    Part part;
    std::wstring key;
    std::wstring name;
};

std::optional<Device> deviceOf(const SensorReading& reading) {
    for (const DeviceRule& rule : deviceRules) {
        if (rule.byId) {
            if (!startsWith(reading.deviceId, rule.prefix)) continue;
            return Device{rule.part, reading.deviceId, reading.device};
        }
        if (!startsWith(reading.device, rule.prefix)) continue;
        // "CPU [#0]: AMD Ryzen 7 5800X: Enhanced": key "CPU [#0]", name between the colons.
        size_t close = reading.device.find(L']');
        if (close == std::wstring::npos) continue;
        std::wstring name = reading.device.substr(close + 1);
        if (startsWith(name, L":")) name.erase(0, 1);
        size_t colon = name.find(L':');
        if (colon != std::wstring::npos) name.erase(colon);
        while (!name.empty() && name.front() == L' ') name.erase(0, 1);
        while (!name.empty() && name.back() == L' ') name.pop_back();
        std::wstring key = reading.device.substr(0, close + 1);
        // The processor's own graphics, inside its sensor: a card with no name.
        bool graphics = startsWith(reading.label, processorGraphicsPrefix);
        for (const wchar_t* label : processorGraphicsLabels)
            graphics = graphics || matches(reading.label, Match::Exact, label);
        if (rule.part == Part::Processor && graphics) return Device{Part::Gpu, key + processorGraphicsKey, L""};
        return Device{rule.part, key, name};
    }
    return std::nullopt;
}

// The readings of one device.
struct Group {
    Device device;
    std::vector<const SensorReading*> readings;
};

std::vector<Group> groups(const SensorSet& readings, Part part) {
    std::vector<Group> out;
    for (const SensorReading& reading : readings) {
        std::optional<Device> device = deviceOf(reading);
        if (!device || device->part != part) continue;
        Group* group = nullptr;
        for (Group& g : out)
            if (g.device.key == device->key) group = &g;
        if (!group) group = &out.emplace_back(Group{*device, {}});
        group->readings.push_back(&reading);
    }
    return out;
}

const SensorReading* find(const Group& group, Figure figure) {
    const SensorReading* best = nullptr;
    int bestRank = 0;
    Pick bestPick = Pick::First;
    for (const FigureRule& rule : figureRules) {
        if (rule.figure != figure || (best && rule.rank > bestRank)) continue;
        for (const SensorReading* reading : group.readings) {
            if (reading->type != rule.type || !matches(reading->label, rule.match, rule.label)) continue;
            bool excluded = false;
            for (const Exclusion& e : exclusions)
                if (e.figure == figure && contains(reading->label, e.contains)) excluded = true;
            for (const DeviceExclusion& e : deviceExclusions)
                if (e.figure == figure && startsWith(reading->deviceId, e.idPrefix) &&
                    matches(reading->label, Match::Exact, e.label))
                    excluded = true;
            if (excluded || !inRange(figure, *reading)) continue;
            if (!best || rule.rank < bestRank) {
                best = reading;
                bestRank = rule.rank;
                bestPick = rule.pick;
            } else if (bestPick == Pick::Highest && rule.pick == Pick::Highest && reading->value > best->value) {
                best = reading;
            }
        }
    }
    return best;
}

double celsius(const SensorReading& reading) {
    return isFahrenheit(reading.unit) ? (reading.value - 32.0) * 5.0 / 9.0 : reading.value;
}

bool integrated(const Device& device) {
    if (device.name.empty()) return true;  // the processor's own graphics
    if (isIntegratedGraphics(device.name)) return true;
    for (const wchar_t* mark : integratedMarks)
        if (contains(device.key, mark)) return true;
    return false;
}

// "Intel(R) Arc(TM) Graphics" and "AMD Radeon(TM) Graphics" as "intel arc graphics", "amd radeon graphics".
std::wstring plainName(const std::wstring& name) {
    std::wstring out;
    for (size_t i = 0; i < name.size(); ++i) {
        if (name[i] == L'(' && (sameTextAt(name, i, L"(R)") || sameTextAt(name, i, L"(TM)"))) {
            i = name.find(L')', i);
            continue;
        }
        wchar_t c = lower(name[i]);
        if (c == L' ' && (out.empty() || out.back() == L' ')) continue;
        out += c;
    }
    while (!out.empty() && out.back() == L' ') out.pop_back();
    return out;
}

std::vector<std::wstring> words(const std::wstring& text) {
    std::vector<std::wstring> out;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find(L' ', at);
        if (end == std::wstring::npos) end = text.size();
        if (end > at) out.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

bool digit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// The adapter a card is: the same name, or one name inside the other (OHM
// says "NVIDIA NVIDIA GeForce GTX 1060"); a card without a name is the
// built-in adapter, or the only one.
const DisplayAdapter* adapterOf(const std::wstring& cardName, const std::vector<DisplayAdapter>& adapters) {
    if (cardName.empty()) {
        for (const DisplayAdapter& a : adapters)
            if (isIntegratedGraphics(a.name)) return &a;
        return adapters.size() == 1 ? &adapters.front() : nullptr;
    }
    std::wstring card = plainName(cardName);
    for (const DisplayAdapter& a : adapters)
        if (plainName(a.name) == card) return &a;
    for (const DisplayAdapter& a : adapters) {
        std::wstring name = plainName(a.name);
        if (name.empty()) continue;
        if (card.find(name) != std::wstring::npos || name.find(card) != std::wstring::npos) return &a;
    }
    return nullptr;
}

constexpr double bytesPerMb = 1024.0 * 1024.0;

uint32_t percent(double value) {
    if (value <= 0.0) return 0;
    if (value >= 100.0) return 100;
    return static_cast<uint32_t>(value);
}

}  // namespace

ProcessorFigures processorFigures(const SensorSet& readings) {
    ProcessorFigures out;
    std::vector<Group> processors = groups(readings, Part::Processor);
    if (processors.empty()) return out;
    const Group& cpu = processors.front();
    out.name = cpu.device.name;
    if (const SensorReading* t = find(cpu, Figure::CpuTemperature)) {
        out.hasTemperature = true;
        out.temperature = t->value;
        out.fahrenheit = isFahrenheit(t->unit);
    }
    if (const SensorReading* c = find(cpu, Figure::CpuClock)) {
        out.hasClock = true;
        out.clockMhz = c->value;
    }
    if (const SensorReading* b = find(cpu, Figure::CpuBus)) {
        out.hasBus = true;
        out.busMhz = b->value;
    }
    if (const SensorReading* v = find(cpu, Figure::CpuVoltage)) {
        out.hasVoltage = true;
        out.volts = v->value;
    }
    return out;
}

namespace {

// One card's figures, what the program lacks from its adapter.
GpuFigures cardFigures(const Group* card, const std::vector<DisplayAdapter>& adapters) {
    GpuFigures out;
    const DisplayAdapter* adapter = adapterOf(card->device.name, adapters);
    out.found = true;
    out.name = card->device.name;
    if (out.name.empty()) out.name = adapter && !adapter->name.empty() ? adapter->name : unnamedGraphics;
    GpuStats& s = out.stats;
    if (const SensorReading* t = find(*card, Figure::GpuTemperature)) {
        s.hasTemperature = true;
        s.temperature = static_cast<uint32_t>(std::max(0.0, celsius(*t)));
    }
    if (const SensorReading* l = find(*card, Figure::GpuLoad)) {
        s.hasLoad = true;
        s.load = percent(l->value);
    }
    if (const SensorReading* c = find(*card, Figure::GpuClock)) {
        s.hasClock = true;
        s.clock = static_cast<uint32_t>(c->value * 1000.0);  // MHz to kHz
    }
    // Memory in use over the card's total where the program gives both, else
    // its percent, else over the adapter's memory.
    auto share = [&s](double used, double total) {
        if (total <= 0.0 || used > total) return false;
        s.hasMemoryUsed = true;
        s.memoryUsed = percent(used / total * 100.0);
        return true;
    };
    const SensorReading* used = find(*card, Figure::GpuMemoryUsed);
    const SensorReading* total = find(*card, Figure::GpuMemoryTotal);
    if (used && total && share(used->value, total->value)) return out;
    if (const SensorReading* m = find(*card, Figure::GpuMemoryPercent)) {
        s.hasMemoryUsed = true;
        s.memoryUsed = percent(m->value);
        return out;
    }
    if (adapter && used && share(used->value, static_cast<double>(adapter->dedicatedBytes) / bytesPerMb)) return out;
    // A processor's own graphics have little or no memory of their own:
    // their share of the system's, over the program's total or the adapter's.
    const SensorReading* shared = integrated(card->device) ? find(*card, Figure::GpuSharedUsed) : nullptr;
    if (!shared) return out;
    if (const SensorReading* sharedTotal = find(*card, Figure::GpuSharedTotal))
        if (share(shared->value, sharedTotal->value)) return out;
    if (adapter) share(shared->value, static_cast<double>(adapter->sharedBytes) / bytesPerMb);
    return out;
}

// A discrete card, else a named built-in one, else the processor's own graphics.
const Group* chosenCard(const std::vector<Group>& cards) {
    for (int pass = 0; pass < 3; ++pass)
        for (const Group& g : cards) {
            bool fits = pass == 0 ? !integrated(g.device) : pass == 1 ? !g.device.name.empty() : true;
            if (fits) return &g;
        }
    return nullptr;
}

}  // namespace

GpuFigures gpuFigures(const SensorSet& readings, const std::vector<DisplayAdapter>& adapters) {
    std::vector<Group> cards = groups(readings, Part::Gpu);
    const Group* card = chosenCard(cards);
    return card ? cardFigures(card, adapters) : GpuFigures{};
}

bool isIntegratedGraphics(const std::wstring& name) {
    for (const wchar_t* mark : integratedMarks)
        if (contains(name, mark)) return true;
    // After "Radeon": "Graphics", "Vega 8", "610M", "780M" or nothing are a
    // processor's; "RX 7800 XT", "RX Vega 64", "RX 6800M" a card's. After
    // "Arc": "Graphics", "140V", "130T" a processor's; "A770", "B580" a card's.
    std::vector<std::wstring> w = words(plainName(name));
    for (size_t i = 0; i < w.size(); ++i) {
        bool radeon = w[i] == L"radeon", arc = w[i] == L"arc";
        if (!radeon && !arc) continue;
        if (i + 1 == w.size()) return radeon;
        const std::wstring& model = w[i + 1];
        if (model == L"graphics") return true;
        if (radeon && model == L"vega") return true;
        if (digit(model[0])) return radeon ? model.size() == 4 && model.back() == L'm' : true;
        return false;
    }
    return false;
}

std::vector<GpuFigures> gpuCards(const SensorSet& readings, const std::vector<DisplayAdapter>& adapters) {
    std::vector<GpuFigures> cards;
    for (const Group& group : groups(readings, Part::Gpu)) cards.push_back(cardFigures(&group, adapters));
    return cards;
}

std::wstring processorClockText(const ProcessorFigures& figures) {
    if (!figures.hasClock) return {};
    if (figures.hasBus) return cpuSpeedText(static_cast<float>(figures.clockMhz), static_cast<float>(figures.busMhz),
                                            static_cast<float>(figures.clockMhz / figures.busMhz));
    std::wstring text = formatNumber(static_cast<float>(figures.clockMhz));
    if (text.size() >= 4) text.resize(text.size() - 4);
    return text + L"MHz";
}
