// data.json through nlohmann/json; nothing else here includes it.
#include "WebServer.h"

#include "HardwareMonitor.h"
#include "TextUtil.h"

#include <nlohmann/json.hpp>

#include <windows.h>

#include <cctype>
#include <cmath>
#include <cstdlib>

namespace {

using json = nlohmann::json;

// Root, computer, hardware, sub-hardware, kind, sensor: a few more for luck.
constexpr int maxDepth = 12;
// The list may hold this many; one sensor more refuses the whole tree instead of cutting the list
// short.
constexpr size_t maxReadings = 50000;

std::wstring wide(const std::string& text) { return Tiravo::fromUtf8(text); }

// Null when the field is absent or not a string. The pointer goes into the tree itself, so it is
// good only while the parsed tree lives unchanged.
const std::string* textField(const json& node, const char* name) {
    auto found = node.find(name);
    return found != node.end() && found->is_string() ? &found->get_ref<const std::string&>() : nullptr;
}

// "/amdcpu/0/temperature/2": the kind is the part before the index.
std::string sensorIdKind(const std::string& id) {
    size_t last = id.rfind('/');
    // A slash at 0 has nothing before it, and last - 1 would wrap around. In
    // "/amdcpu/0/temperature/2" last is 21 and before is 9, so the 11 characters from 10 on are
    // the kind.
    if (last == std::string::npos || last == 0) return {};
    size_t before = id.rfind('/', last - 1);
    if (before == std::string::npos) return {};
    return id.substr(before + 1, last - before - 1);
}

// The hardware's identifier from a sensor's: "/amdcpu/0/temperature/2" is "/amdcpu/0".
std::string sensorIdHardware(const std::string& id) {
    size_t last = id.rfind('/');
    if (last == std::string::npos || last == 0) return {};
    size_t before = id.rfind('/', last - 1);
    // An id of just a kind and an index, such as "/temperature/2", names no hardware and gives an
    // empty text.
    return before == std::string::npos || before == 0 ? std::string() : id.substr(0, before);
}

// A kind named in SensorId ("smalldata") as Type names it ("SmallData").
bool kindOfName(const std::string& name, SensorType& type, std::wstring& unit) {
    static const wchar_t* const types[] = {L"Temperature", L"Voltage", L"Fan", L"Current", L"Power", L"Clock",
                                           L"Load", L"Frequency", L"Flow", L"Control", L"Level", L"Factor",
                                           L"Data", L"SmallData", L"Throughput", L"TimeSpan", L"Timing",
                                           L"Energy", L"Noise", L"Conductivity", L"Humidity"};
    // Case is ignored and the table's spelling is handed on, so "smalldata" reaches
    // hardwareMonitorSensorType as "SmallData". A name outside the table is refused without asking
    // it.
    std::wstring given = wide(name);
    for (const wchar_t* candidate : types)
        if (lstrcmpiW(given.c_str(), candidate) == 0) return hardwareMonitorSensorType(candidate, type, unit);
    return false;
}

// Older servers give neither Type nor SensorId: the unit tells the kind.
bool kindOfUnit(const std::wstring& unit, SensorType& type) {
    struct Row {
        const wchar_t* unit;
        SensorType type;
    };
    static const Row rows[] = {{L"\u00B0C", SensorType::Temperature}, {L"\u00B0F", SensorType::Temperature},
                               {L"V", SensorType::Voltage},          {L"RPM", SensorType::Fan},
                               {L"A", SensorType::Current},          {L"W", SensorType::Power},
                               {L"MHz", SensorType::Clock},          {L"%", SensorType::Usage}};
    // The match is exact, case included. Both degree units become Temperature, with the number
    // left unconverted.
    for (const auto& row : rows)
        if (unit == row.unit) {
            type = row.type;
            return true;
        }
    return false;
}

// Walks the tree depth first and appends a reading for each usable sensor. Once refused is set
// nothing more is added, but earlier readings stay, so the caller must clear them.
struct Walk {
    SensorSet& readings;
    bool refused = false;

    // The value of a sensor node: RawValue (text or number), else Value.
    static bool value(const json& node, double& number, std::string& unit) {
        // Value is tried when RawValue is absent or holds no usable number, such as "-". A JSON
        // number leaves unit as it was, so the kind must then come from Type or SensorId.
        for (const char* name : {"RawValue", "Value"}) {
            auto found = node.find(name);
            if (found == node.end()) continue;
            if (found->is_number()) {
                number = found->get<double>();
                if (std::isfinite(number)) return true;
                continue;
            }
            if (found->is_string() && webServerNumber(found->get_ref<const std::string&>(), number, &unit))
                return true;
        }
        return false;
    }

    void sensor(const json& node, const json* hardware) {
        const std::string* label = textField(node, "Text");
        // A node without a name or a readable value is passed over; it does not refuse the tree.
        if (!label || label->empty()) return;
        double number = 0.0;
        std::string unitText;
        if (!value(node, number, unitText)) return;

        SensorReading reading;
        reading.label = wide(*label);
        const std::string* typeName = textField(node, "Type");
        const std::string* sensorId = textField(node, "SensorId");
        std::wstring unit = wide(unitText);
        // The first source that recognises the kind wins and the later ones are not asked. A
        // sensor that none of them recognises is still added.
        bool known = typeName && hardwareMonitorSensorType(wide(*typeName), reading.type, reading.unit);
        if (!known && sensorId) known = kindOfName(sensorIdKind(*sensorId), reading.type, reading.unit);
        if (!known && kindOfUnit(unit, reading.type)) reading.unit = unit;
        // The text's own unit where it gives one: a server set to Fahrenheit says "°F".
        if (!unit.empty()) reading.unit = unit;

        if (hardware) {
            if (const std::string* name = textField(*hardware, "Text")) reading.device = wide(*name);
            if (const std::string* id = textField(*hardware, "HardwareId")) reading.deviceId = wide(*id);
        }
        // Without this fallback, two devices of the same name and no HardwareId would have nothing
        // to tell them apart.
        if (reading.deviceId.empty() && sensorId) reading.deviceId = wide(sensorIdHardware(*sensorId));
        reading.value = number;
        if (readings.size() >= maxReadings) {
            refused = true;
            return;
        }
        readings.push_back(std::move(reading));
    }

    // A node; parent and grandparent are the kind's and the hardware's for a sensor.
    void node(const json& node, const json* parent, const json* grandparent, int depth) {
        if (refused) return;
        // The root is depth 0, so depth 12 is still read and 13 refuses the tree, which also
        // bounds the recursion. A single child that is not an object refuses everything too.
        if (!node.is_object() || depth > maxDepth) {
            refused = true;
            return;
        }
        auto children = node.find("Children");
        // An absent or empty Children makes a leaf; one that is not an array refuses the tree.
        bool hasChildren = children != node.end() && children->is_array() && !children->empty();
        if (children != node.end() && !children->is_array()) {
            refused = true;
            return;
        }
        // Hardware without sensors is a leaf as well and may reach sensor(), which drops it when
        // it has no readable value.
        if (!hasChildren) {
            // A sensor sits under its kind ("Temperatures"), under its hardware.
            if (depth >= 2) sensor(node, grandparent);
            return;
        }
        // One level down, this node is the parent and its parent the grandparent. The this-> is
        // needed because the parameter node hides the method. After a refusal the remaining
        // children return at once.
        for (const auto& child : *children) this->node(child, &node, parent, depth + 1);
    }
};

}  // namespace

// Collects the digits alone, notes where the last '.' and ',' fell among them, then picks the
// decimal one. "4,824.9 MHz" gives "48249", lastComma 1 and lastDot 4, hence 4824.9. On false,
// value and unit are untouched.
bool webServerNumber(std::string_view text, double& value, std::string* unit) {
    size_t at = 0;
    auto skipSpaces = [&] {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    };
    skipSpaces();
    bool negative = false;
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) negative = text[at++] == '-';
    // A digit must follow the sign directly, so "-" alone and "- 5" are refused.
    if (at >= text.size() || !std::isdigit(static_cast<unsigned char>(text[at]))) return false;

    // The number's characters: digits, separators, and the spaces some
    // cultures group with (also U+00A0 and U+202F in UTF-8).
    std::string digits;
    size_t end = at;
    // These count digits, not bytes of text, so skipped spaces cannot shift them: in "1 234,5"
    // lastComma is 4.
    size_t lastDot = std::string::npos, lastComma = std::string::npos;
    int dots = 0, commas = 0;
    while (end < text.size()) {
        unsigned char c = static_cast<unsigned char>(text[end]);
        size_t width = 1;
        if (std::isdigit(c)) {
            digits += static_cast<char>(c);
        } else if (c == '.' || c == ',') {
            // A separator must stand between digits.
            if (end + 1 >= text.size() || !std::isdigit(static_cast<unsigned char>(text[end + 1]))) break;
            (c == '.' ? lastDot : lastComma) = digits.size();
            ++(c == '.' ? dots : commas);
        } else if (c == '\'' || c == ' ') {
            // A space groups only before a digit; in "61,3 °C" it ends the number and the rest is
            // left for the unit.
            if (end + 1 >= text.size() || !std::isdigit(static_cast<unsigned char>(text[end + 1]))) break;
        } else if (c == 0xC2 && end + 2 < text.size() && static_cast<unsigned char>(text[end + 1]) == 0xA0 &&
                   std::isdigit(static_cast<unsigned char>(text[end + 2]))) {
            width = 2;
        } else if (c == 0xE2 && end + 3 < text.size() && static_cast<unsigned char>(text[end + 1]) == 0x80 &&
                   static_cast<unsigned char>(text[end + 2]) == 0xAF &&
                   std::isdigit(static_cast<unsigned char>(text[end + 3]))) {
            width = 3;
        } else {
            break;
        }
        end += width;
    }
    size_t decimalAt = std::string::npos;  // digits before the decimal separator
    // A digit follows each separator, so lastDot and lastComma never tie. A lone separator is
    // decimal even before three digits ("1,234" is 1.234), while one kind repeated only groups
    // ("1.234.567" is 1234567).
    if (dots && commas) decimalAt = lastDot > lastComma ? lastDot : lastComma;
    else if (dots == 1) decimalAt = lastDot;
    else if (commas == 1) decimalAt = lastComma;
    if (dots && commas && ((decimalAt == lastDot && dots > 1) || (decimalAt == lastComma && commas > 1)))
        return false;  // "1,2.3,4" is no number

    // strtod goes by the C locale's decimal point. Under a locale where that is not '.', it would
    // stop there and the check below would return false.
    std::string plain = decimalAt == std::string::npos ? digits : digits.substr(0, decimalAt) + "." + digits.substr(decimalAt);
    char* stop = nullptr;
    double parsed = std::strtod(plain.c_str(), &stop);
    if (!stop || *stop != '\0' || !std::isfinite(parsed)) return false;
    value = negative ? -parsed : parsed;
    if (unit) {
        std::string_view rest = text.substr(end);
        while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
        while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t')) rest.remove_suffix(1);
        unit->assign(rest);
    }
    return true;
}

// A root whose Children is empty is still a valid tree: the result is true, with no readings.
bool webServerReadings(std::string_view body, SensorSet& readings) {
    readings.clear();
    if (body.size() > maxWebServerBody) return false;
    // The last argument turns exceptions off, so bad JSON comes back as a discarded value.
    json tree = json::parse(body.begin(), body.end(), nullptr, false);
    if (tree.is_discarded() || !tree.is_object()) return false;
    auto children = tree.find("Children");
    // Walk would take a root without Children for a leaf and accept it, so it is refused here.
    if (children == tree.end() || !children->is_array()) return false;
    Walk walk{readings};
    walk.node(tree, nullptr, nullptr, 0);
    if (walk.refused) {
        readings.clear();
        return false;
    }
    return true;
}
