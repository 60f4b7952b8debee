// data.json as readings: the numbers of any culture, real samples of both
// programs' servers, the tests' own German tree, and what is refused whole.
#include "SensorTable.h"
#include "TestSupport.h"
#include "WebServer.h"
#include "WebServerTrees.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// A fixture's body: everything after its first line, which names its source.
std::string fixture(const wchar_t* name) {
    // A file that cannot be read gives an empty string, which the callers stop at with
    // `ASSERT_FALSE(fragment.empty())`.
    auto text = testsupport::readFile(std::wstring(PENDRAVINE_WEB_FIXTURES) + L"\\" + name);
    if (!text) return {};
    size_t firstLine = text->find('\n');
    // An EXPECT, because the ASSERT macros return without a value and do not compile in a function
    // that returns a string.
    EXPECT_EQ(text->rfind("# Source: ", 0), 0u) << "the first line names the source";
    // Without a line break `firstLine` is npos, and npos + 1 wraps to 0: `substr` would then
    // return the whole text, source line included. Hence the separate case.
    return firstLine == std::string::npos ? std::string() : text->substr(firstLine + 1);
}

// A fragment quoted from a tree, put back where it hangs: under a hardware
// node under the computer under the root.
std::string underHardware(const std::string& fragment, const std::string& hardware) {
    // Both strings are pasted in as they are, so the hardware name must not hold a quote or a
    // backslash. The tests expect that name back as the `device` of the readings below it.
    return "{\"Text\": \"Sensor\", \"Children\": [{\"Text\": \"PC\", \"Children\": [{\"Text\": \"" + hardware +
           "\", \"Children\": [" + fragment + "]}]}]}";
}

// Gives the first reading that matches both label and type, or null. The pointer leads into the
// set itself and is good only as long as the set is neither changed nor destroyed.
const SensorReading* find(const SensorSet& set, const std::wstring& label, SensorType type) {
    for (const auto& r : set)
        if (r.label == label && r.type == type) return &r;
    return nullptr;
}

}  // namespace

TEST(WebServerNumber, EveryCultureAndNothingElse) {
    // An empty optional means the text must be refused. Where both marks appear, the last one is
    // the decimal mark: "4,824.9" and "4.824,9" are both 4824.9. A mark that repeats alone groups
    // digits, so "1.234.567" is 1234567, while a single one is decimal and "1.250" is 1.25. Group
    // lengths are not held against a number: "1.2.3,4" is 123.4. "1.5,5.5" is refused, as its last
    // mark also stands before the other one.
    struct Case {
        const char* text;
        std::optional<double> value;
        const char* unit;
    } cases[] = {
        {"61.3 \u00B0C", 61.3, "\u00B0C"},
        {"61,3 \u00B0C", 61.3, "\u00B0C"},
        {"1.250 V", 1.25, "V"},
        {"4824.9 MHz", 4824.9, "MHz"},
        {"4,824.9 MHz", 4824.9, "MHz"},
        {"4.824,9 MHz", 4824.9, "MHz"},
        {"16.368,0 MB", 16368.0, "MB"},
        {"1 234,5 RPM", 1234.5, "RPM"},
        {"1\u00A0234,5 RPM", 1234.5, "RPM"},
        {"1\u202F234,5 RPM", 1234.5, "RPM"},
        {"1'234.5 RPM", 1234.5, "RPM"},
        {"1.234.567 B/s", 1234567.0, "B/s"},
        {"-12,5 \u00B0C", -12.5, "\u00B0C"},
        {"  7 %  ", 7.0, "%"},
        {"0", 0.0, ""},
        {"-", std::nullopt, ""},
        {"", std::nullopt, ""},
        {" ", std::nullopt, ""},
        {"- \u00B0C", std::nullopt, ""},
        {"NaN", std::nullopt, ""},
        {"\u00B0C 45", std::nullopt, ""},
        {",5 V", std::nullopt, ""},
        {"1.5,5.5 V", std::nullopt, ""},
        {"1,2.3,4 V", std::nullopt, ""},
        {"1.2.3,4 V", 123.4, "V"},
    };
    for (const Case& c : cases) {
        // No case expects -1, so a call that returned true without writing a value would be
        // noticed.
        double value = -1.0;
        std::string unit;
        bool read = webServerNumber(c.text, value, &unit);
        EXPECT_EQ(read, c.value.has_value()) << c.text;
        // Value and unit are compared only where both sides have a number; for a refused text
        // `*c.value` would read an empty optional.
        if (read && c.value) {
            EXPECT_DOUBLE_EQ(value, *c.value) << c.text;
            EXPECT_EQ(unit, c.unit) << c.text;
        }
    }
}

TEST(WebServerReadings, LibreHardwareMonitorsOwnTreeByItsSensorIds) {
    std::string fragment = fixture(L"lhm-0.9.6-ryzen-temperatures.txt");
    ASSERT_FALSE(fragment.empty());
    SensorSet set;
    ASSERT_TRUE(webServerReadings(underHardware(fragment, "AMD Ryzen 9 7950X"), set));
    // An ASSERT, since the lines below index the set and would read past its end if a reading were
    // missing.
    ASSERT_EQ(set.size(), 2u);
    EXPECT_EQ(set[0].label, L"Core (Tctl/Tdie)");
    EXPECT_EQ(set[0].type, SensorType::Temperature);
    EXPECT_EQ(set[0].unit, L"\u00B0C");
    EXPECT_DOUBLE_EQ(set[0].value, 46.9) << "RawValue, units and all";
    EXPECT_EQ(set[0].deviceId, L"/amdcpu/0") << "from the SensorId";
    EXPECT_EQ(set[0].device, L"AMD Ryzen 9 7950X");
    EXPECT_DOUBLE_EQ(set[1].value, 47.3);
    // What the table makes of it: the processor's temperature.
    ProcessorFigures cpu = processorFigures(set);
    ASSERT_TRUE(cpu.hasTemperature);
    EXPECT_DOUBLE_EQ(cpu.temperature, 46.9);
}

TEST(WebServerReadings, OpenHardwareMonitorsOlderTreeByItsUnits) {
    // The readings of this sample are expected to get their type from the unit printed with the
    // value: W makes them Power.
    std::string fragment = fixture(L"ohm-intel-powers.txt");
    ASSERT_FALSE(fragment.empty());
    SensorSet set;
    ASSERT_TRUE(webServerReadings(underHardware(fragment, "Intel Core i7-8700K"), set));
    ASSERT_EQ(set.size(), 4u);
    // In the order of the tree; the loop compares by position, so the readings must keep that
    // order.
    const double watts[] = {35.1, 23.3, 0.3, 1.8};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(set[i].type, SensorType::Power) << i;
        EXPECT_EQ(set[i].unit, L"W") << i;
        EXPECT_DOUBLE_EQ(set[i].value, watts[i]) << i;
        EXPECT_EQ(set[i].device, L"Intel Core i7-8700K");
    }
    EXPECT_EQ(set[2].label, L"CPU Graphics");
}

TEST(WebServerReadings, AGermanMachinesTreeGivesItsProcessorAndCard) {
    SensorSet set;
    ASSERT_TRUE(webServerReadings(webtrees::tree(webtrees::amdDesktop(61.4, 7624.0)), set));
    // `find` returns null for a missing reading, so the pointer is asserted before it is followed.
    const SensorReading* tctl = find(set, L"Core (Tctl/Tdie)", SensorType::Temperature);
    ASSERT_NE(tctl, nullptr);
    EXPECT_DOUBLE_EQ(tctl->value, 61.4);
    EXPECT_EQ(tctl->deviceId, L"/amdcpu/0") << "the hardware's own id";
    EXPECT_EQ(find(set, L"Package", SensorType::Power), nullptr) << "\"-\" is no reading";
    EXPECT_EQ(find(set, L"GPU Fan", SensorType::Fan), nullptr) << "nor is an empty text";

    ProcessorFigures cpu = processorFigures(set);
    EXPECT_EQ(cpu.name, L"AMD Ryzen 7 7800X3D");
    ASSERT_TRUE(cpu.hasTemperature);
    EXPECT_DOUBLE_EQ(cpu.temperature, 61.4);
    ASSERT_TRUE(cpu.hasClock);
    EXPECT_DOUBLE_EQ(cpu.clockMhz, 4824.9);

    GpuFigures gpu = gpuFigures(set);
    ASSERT_TRUE(gpu.found);
    EXPECT_EQ(gpu.name, L"AMD Radeon RX 7800 XT");
    EXPECT_TRUE(gpu.stats.hasTemperature);
    EXPECT_EQ(gpu.stats.temperature, 52);
    // 7,624 of 16,368 MB in use.
    ASSERT_TRUE(gpu.stats.hasMemoryUsed);
    // 7624 / 16368 is 46.6 percent. The tolerance of 1 accepts 46 as well as 47, whether the
    // figure is cut or rounded.
    EXPECT_NEAR(gpu.stats.memoryUsed, 46, 1);
}

TEST(WebServerReadings, KindsFromTypeElseSensorIdElseUnit) {
    // Puts one sensor under a group called "Kind", a text that says nothing of its type, so the
    // type has to come from the sensor's own fields. The check inside is an EXPECT because the
    // lambda returns a value.
    auto one = [](const std::string& sensor) {
        SensorSet set;
        EXPECT_TRUE(webServerReadings(underHardware("{\"Text\": \"Kind\", \"Children\": [" + sensor + "]}", "HW"), set));
        return set;
    };
    // The sources disagree on purpose: the Type says load and the SensorId says clock. Usage shows
    // that the Type comes first.
    SensorSet byType = one(R"({"Text": "A", "Value": "5,0 %", "Type": "Load", "SensorId": "/x/0/clock/1"})");
    ASSERT_EQ(byType.size(), 1u);
    EXPECT_EQ(byType[0].type, SensorType::Usage);
    // With neither a Type nor a unit in the text, the SensorId decides: its "smalldata" part gives
    // Other and MB. The device's id is what stands before that part, "/gpu-nvidia/0".
    SensorSet byId = one(R"({"Text": "A", "Value": "5,0", "SensorId": "/gpu-nvidia/0/smalldata/1"})");
    ASSERT_EQ(byId.size(), 1u);
    EXPECT_EQ(byId[0].type, SensorType::Other);
    EXPECT_EQ(byId[0].unit, L"MB");
    EXPECT_EQ(byId[0].deviceId, L"/gpu-nvidia/0");
    // Neither Type nor SensorId, so MHz is all there is to go by.
    SensorSet byUnit = one(R"({"Text": "A", "Value": "1800 MHz"})");
    ASSERT_EQ(byUnit.size(), 1u);
    EXPECT_EQ(byUnit[0].type, SensorType::Clock);
    SensorSet fahrenheit = one(R"({"Text": "A", "Value": "140,0 °F", "Type": "Temperature"})");
    ASSERT_EQ(fahrenheit.size(), 1u);
    EXPECT_EQ(fahrenheit[0].unit, L"\u00B0F") << "the unit the server prints";
    // The two fields differ, 12.25 against 12.3, so the result shows which of them was read.
    SensorSet number = one(R"({"Text": "A", "RawValue": 12.25, "Value": "12,3 W", "Type": "Power"})");
    ASSERT_EQ(number.size(), 1u);
    EXPECT_DOUBLE_EQ(number[0].value, 12.25) << "a RawValue that is a number";
    SensorSet fallBack = one(R"({"Text": "A", "RawValue": "-", "Value": "3,5 W", "Type": "Power"})");
    ASSERT_EQ(fallBack.size(), 1u);
    EXPECT_DOUBLE_EQ(fallBack[0].value, 3.5) << "Value where RawValue has none";
}

TEST(WebServerReadings, WhatIsNotItsTreeIsRefusedWhole) {
    std::string deep;
    // Forty nodes around one sensor that would be valid by itself. The second loop closes each of
    // them, so the text is well-formed JSON and its depth is what sets it apart.
    for (int i = 0; i < 40; ++i) deep += "{\"Text\": \"n\", \"Children\": [";
    deep += "{\"Text\": \"t\", \"Value\": \"1 V\"}";
    for (int i = 0; i < 40; ++i) deep += "]}";
    std::string valid = webtrees::tree(webtrees::amdDesktop());
    std::string many = "{\"Text\": \"Sensor\", \"Children\": [{\"Text\": \"PC\", \"Children\": [{\"Text\": \"HW\", "
                       "\"Children\": [{\"Text\": \"Loads\", \"Children\": [";
    // The comma goes before each sensor but the first, as JSON allows none after the last. At
    // about 27 bytes a sensor the body comes to some 1.6 MB, far less than the 5 MiB string of the
    // size case in the table.
    for (int i = 0; i < 60000; ++i) many += std::string(i ? "," : "") + "{\"Text\":\"L\",\"Value\":\"1 %\"}";
    many += "]}]}]}]}";
    struct Case {
        const char* what;
        std::string body;
    } cases[] = {
        {"empty", ""},
        {"HTML", "<html><body>Libre Hardware Monitor</body></html>"},
        {"cut short", valid.substr(0, valid.size() / 2)},
        {"trailing rubbish", valid + "}"},
        {"an array", "[1, 2, 3]"},
        {"a string", "\"Sensor\""},
        {"no children", "{\"Text\": \"Sensor\"}"},
        {"children not a list", "{\"Text\": \"Sensor\", \"Children\": {\"a\": 1}}"},
        {"a child not a node", "{\"Text\": \"Sensor\", \"Children\": [{\"Text\": \"PC\", \"Children\": [7]}]}"},
        {"deeper than any machine", deep},
        {"more sensors than any machine", many},
        {"larger than a few MB", "{\"Text\": \"Sensor\", \"Children\": [], \"x\": \"" + std::string(5u << 20, 'a') + "\"}"},
    };
    for (const Case& c : cases) {
        // Starts with a reading already in the set, so a refusal has to empty it as well;
        // otherwise figures of an earlier read would pass for new ones.
        SensorSet set{{L"left", L"", SensorType::Other, L"over", L"", 1.0}};
        EXPECT_FALSE(webServerReadings(c.body, set)) << c.what;
        EXPECT_TRUE(set.empty()) << c.what;
    }
    SensorSet set;
    // The tree that is cut in half and given an extra brace above is accepted when whole, so those
    // refusals come from the damage and not from the tree.
    EXPECT_TRUE(webServerReadings(valid, set));
}
