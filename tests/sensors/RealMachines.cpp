/*
 * Turns the recorded sensor data of real machines into the same SensorSet that live programs fill,
 * so tests can run the naming code on it. A fixture is loaded from the executable's resources as
 * raw bytes, and a text one then goes to one of two parsers. Both parsers drop the source line
 * themselves, so they take the text as fixture returns it. The log parser works by column across
 * three rows, while the report parser walks the tree line by line and remembers hardware names for
 * the sensors below them. Entries without a numeric value are skipped, and text that does not fit
 * gives an empty set.
 */
#include "RealMachines.h"

#include "HardwareMonitor.h"

#include <windows.h>

#include <cstdlib>
#include <map>
#include <vector>

namespace realmachines {

namespace {

// The first call measures and the second converts. The length is passed explicitly, so no
// terminator is counted or added. A zero length is an error to MultiByteToWideChar, hence the
// early return; a failed conversion gives an empty string.
std::wstring fromCodePage(const std::string& text, UINT codePage) {
    if (text.empty()) return {};
    int n = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
    return wide;
}

// Accepts both line endings. Blank lines are kept as empty strings, but a final newline adds none:
// "a\r\n\r\nb\n" gives "a", "" and "b".
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out.push_back(line);
        at = end + 1;
    }
    return out;
}

// Starts with one field, so an empty line gives one empty field and a trailing comma adds another.
// Commas inside quotes are text and a doubled quote there is one quote: "a,""b""",c gives a,"b"
// and c.
std::vector<std::string> csvFields(const std::string& line) {
    std::vector<std::string> out(1);
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (c == '"') {
            if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
                out.back() += '"';
                ++i;
            } else {
                quoted = !quoted;
            }
        } else if (c == ',' && !quoted) {
            out.emplace_back();
        } else {
            out.back() += c;
        }
    }
    return out;
}

// The whole text has to be a number: "12.5" passes, "12.5 V" and "Yes" do not. The value may be
// overwritten even when the answer is false, so callers must check it first.
bool number(const std::string& text, double& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return end && *end == '\0';
}

std::string trim(std::string text) {
    while (!text.empty() && text.front() == ' ') text.erase(0, 1);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// HWiNFO's log has no reading types; its units tell them.
SensorType typeOfUnit(const std::wstring& unit) {
    // Compares converted text, so the unit has to go through fromCodePage first; in code page 1252
    // the degree sign is a single byte.
    if (unit == L"\u00B0C" || unit == L"\u00B0F") return SensorType::Temperature;
    if (unit == L"V") return SensorType::Voltage;
    if (unit == L"RPM") return SensorType::Fan;
    if (unit == L"A") return SensorType::Current;
    if (unit == L"W") return SensorType::Power;
    if (unit == L"MHz") return SensorType::Clock;
    if (unit == L"%") return SensorType::Usage;
    return SensorType::Other;
}

// The report's identifier segments as the monitors' SensorType names.
std::wstring typeName(const std::string& segment) {
    static const std::map<std::string, std::wstring> names{
        {"voltage", L"Voltage"}, {"current", L"Current"}, {"power", L"Power"}, {"clock", L"Clock"},
        {"temperature", L"Temperature"}, {"load", L"Load"}, {"frequency", L"Frequency"}, {"fan", L"Fan"},
        {"flow", L"Flow"}, {"control", L"Control"}, {"level", L"Level"}, {"factor", L"Factor"},
        {"data", L"Data"}, {"smalldata", L"SmallData"}, {"throughput", L"Throughput"}, {"timespan", L"TimeSpan"},
        {"energy", L"Energy"}, {"noise", L"Noise"},
    };
    // An unknown segment gives an empty name, which the caller passes on as it is.
    auto found = names.find(segment);
    return found == names.end() ? L"" : found->second;
}

}  // namespace

std::string fixture(const wchar_t* resource) {
    // A null module means the running executable, so the resource has to be linked into that
    // program.
    HRSRC found = FindResourceW(nullptr, resource, MAKEINTRESOURCEW(10));  // RT_RCDATA
    if (!found) return {};
    HGLOBAL loaded = LoadResource(nullptr, found);
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    if (!bytes) return {};
    // The length comes from the resource, not from a terminator, so binary fixtures keep their
    // zero bytes. The string is a copy.
    return std::string(static_cast<const char*>(bytes), SizeofResource(nullptr, found));
}

std::string withoutSourceLine(const std::string& text) {
    size_t end = text.find('\n');
    return end == std::string::npos ? std::string() : text.substr(end + 1);
}

SensorSet hwinfoLogReadings(const std::string& text) {
    std::vector<std::string> rows = lines(withoutSourceLine(text));
    SensorSet out;
    // Needs the header, the sample and the sensor names, in that order; later rows are not read.
    if (rows.size() < 3) return out;
    std::vector<std::string> header = csvFields(rows[0]), sample = csvFields(rows[1]), sensors = csvFields(rows[2]);
    // The first two columns are passed over, and the shortest of the three rows ends the loop.
    for (size_t i = 2; i < header.size() && i < sample.size() && i < sensors.size(); ++i) {
        double value = 0.0;
        if (!number(sample[i], value)) continue;
        std::string label = header[i], unit;
        // Searches from the end, so brackets within the label stay. "CPU Package [W]" has its mark
        // at 11 and a length of 15, so the unit is the one character at 13. The unit is taken
        // before the label is cut.
        size_t open = label.rfind(" [");
        if (open != std::string::npos && label.back() == ']') {
            unit = label.substr(open + 2, label.size() - open - 3);
            label.erase(open);
        }
        SensorReading reading;
        reading.device = fromCodePage(sensors[i], 1252);
        reading.label = fromCodePage(label, 1252);
        reading.unit = fromCodePage(unit, 1252);
        reading.type = typeOfUnit(reading.unit);
        reading.value = value;
        out.push_back(std::move(reading));
    }
    return out;
}

SensorSet hardwareMonitorReportReadings(const std::string& text) {
    SensorSet out;
    // Filled as the lines go by, so a hardware line has to come before its sensors for them to get
    // its name.
    std::map<std::string, std::wstring> hardware;  // names by identifier
    for (const std::string& line : lines(withoutSourceLine(text))) {
        size_t mark = line.find("+- ");
        // The last " (/" opens the identifier, so a name with parentheses of its own stays whole.
        size_t open = line.rfind(" (/");
        if (mark == std::string::npos || open == std::string::npos || line.back() != ')') continue;
        std::string id = line.substr(open + 2, line.size() - open - 3);
        std::string body = line.substr(mark + 3, open - mark - 3);
        // A line with a value separator is a sensor; one without it names hardware.
        size_t colon = body.find(" : ");
        if (colon == std::string::npos) {
            hardware[id] = fromCodePage(trim(body), CP_UTF8);
            continue;
        }
        // "/gpu-nvidia/0/load/3": the hardware, the sensor's type, its index.
        size_t last = id.rfind('/');
        // For "/gpu-nvidia/0/load/3" the last slash is at 18 and this one at 13, giving the parent
        // "/gpu-nvidia/0" and the type "load". A position of 0, as in "/load/3", leaves no
        // hardware part and the line is skipped.
        size_t kind = last == std::string::npos ? std::string::npos : id.rfind('/', last - 1);
        if (kind == std::string::npos || kind == 0) continue;
        std::string parent = id.substr(0, kind);
        std::string values = trim(body.substr(colon + 3));
        double value = 0.0;
        // Takes the first of the value, minimum and maximum; what follows the first space, such as
        // a unit, is ignored.
        if (!number(values.substr(0, values.find(' ')), value)) continue;
        SensorReading reading;
        // Type and unit both come from the identifier's type segment, not from the text after the
        // value.
        hardwareMonitorSensorType(typeName(id.substr(kind + 1, last - kind - 1)), reading.type, reading.unit);
        reading.deviceId = fromCodePage(parent, CP_UTF8);
        auto name = hardware.find(parent);
        // With no hardware line for the parent the device name stays empty, but the reading is
        // kept with its deviceId.
        if (name != hardware.end()) reading.device = name->second;
        reading.label = fromCodePage(trim(body.substr(0, colon)), CP_UTF8);
        reading.value = value;
        out.push_back(std::move(reading));
    }
    return out;
}

}  // namespace realmachines
