/*
 * Runs HardwareMonitor over a fake WMI provider and a clock moved by hand, so seconds of polling
 * pass without waiting. A test fills the rows of a namespace, reads through the Monitor fixture,
 * then checks the SensorSet and the queries the fake recorded. Each reading joins a sensor row to
 * the hardware row whose identifier is the sensor's parent. The later tests follow the choice
 * between the two namespaces over time: the query interval, the retry, a provider that goes away
 * and one that answers slowly.
 */
#include "HardwareMonitor.h"

#include "FakeClock.h"
#include "FakeWmi.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

const std::wstring libreSpace = HardwareMonitor::libreNamespace;
const std::wstring openSpace = HardwareMonitor::openNamespace;

// Matches on device, type and label together and returns the first hit, or null. The pointer goes
// into the set itself, so it holds only until the next read changes that set.
const SensorReading* find(const SensorSet& set, const std::wstring& deviceId, SensorType type,
                          const std::wstring& label) {
    for (const auto& r : set)
        if (r.deviceId == deviceId && r.type == type && r.label == label) return &r;
    return nullptr;
}

// A monitor over a fake provider the test keeps a hand on.
struct Monitor {
    // Tests that pass no limits run on the defaults, and the figures they expect rest on those: a
    // second between queries, five seconds until a retry and 400 ms for one query.
    explicit Monitor(HardwareMonitor::Limits limits = {}) {
        auto fake = std::make_unique<FakeWmi>();
        // The raw pointer has to be taken before the move, which leaves the local pointer empty.
        // The monitor owns the fake from then on, so wmi must not be used once the monitor is
        // gone.
        wmi = fake.get();
        monitor = std::make_unique<HardwareMonitor>(std::move(fake), limits);
    }
    bool read() { return monitor->read(set); }
    // The next read that queries again.
    bool readNextSecond() {
        // A full second is the shortest step after which the monitor asks the provider again;
        // anything less gives the last set.
        clock.advance(1000);
        return read();
    }
    // Declared before the monitor, so the clock exists when the monitor is built and is destroyed
    // after it.
    FakeClock clock;
    FakeWmi* wmi = nullptr;
    std::unique_ptr<HardwareMonitor> monitor;
    SensorSet set;
};

}  // namespace

TEST(HardwareMonitor, ReadsEveryRowOfEachMachine) {
    struct Case {
        const char* machine;
        WmiNamespace rows;
    };
    for (const Case& c : {Case{"AMD desktop", wmirows::amdDesktop()}, Case{"Intel desktop", wmirows::intelDesktop()},
                          Case{"hybrid laptop", wmirows::hybridLaptop()}}) {
        Monitor m;
        m.wmi->namespaces[libreSpace] = c.rows;
        ASSERT_TRUE(m.read()) << c.machine;
        // Fatal on a mismatch, because the loop below indexes both lists with the same i and
        // relies on reading i coming from row i.
        ASSERT_EQ(m.set.size(), c.rows.sensors.size()) << c.machine;
        for (size_t i = 0; i < m.set.size(); ++i) {
            const auto& row = c.rows.sensors[i];
            const auto& r = m.set[i];
            EXPECT_EQ(r.label, row.at(L"Name").text) << c.machine;
            EXPECT_EQ(r.deviceId, row.at(L"Parent").text) << c.machine;
            EXPECT_FALSE(r.device.empty()) << c.machine << ": no hardware name for " << i;
            EXPECT_DOUBLE_EQ(r.value, row.at(L"Value").number) << c.machine;
        }
        EXPECT_EQ(m.monitor->name(), L"LibreHardwareMonitor");
    }
}

TEST(HardwareMonitor, ReadingsCarryTheirHardwareTypeAndUnit) {
    Monitor m;
    m.wmi->namespaces[libreSpace] = wmirows::amdDesktop();
    ASSERT_TRUE(m.read());
    struct Case {
        const wchar_t* deviceId;
        SensorType type;
        const wchar_t* label;
        const wchar_t* device;
        const wchar_t* unit;
        double value;
    };
    // Quantities without a SensorType of their own arrive as Other, and the unit tells them apart.
    // Fan #1 in RPM is a Fan, while Fan #2 of the same chip, at 42.7 %, is Other.
    const Case cases[] = {
        {L"/amdcpu/0", SensorType::Temperature, L"Core (Tctl/Tdie)", L"AMD Ryzen 7 5800X", L"\u00B0C", 61.375},
        {L"/amdcpu/0", SensorType::Clock, L"Core #2", L"AMD Ryzen 7 5800X", L"MHz", 4624.5},
        {L"/amdcpu/0", SensorType::Voltage, L"Core #1 VID", L"AMD Ryzen 7 5800X", L"V", 1.40625},
        {L"/amdcpu/0", SensorType::Current, L"Core (SVI2 TFN)", L"AMD Ryzen 7 5800X", L"A", 41.3},
        {L"/amdcpu/0", SensorType::Power, L"Package", L"AMD Ryzen 7 5800X", L"W", 76.2},
        {L"/amdcpu/0", SensorType::Usage, L"CPU Total", L"AMD Ryzen 7 5800X", L"%", 23.4},
        {L"/lpc/nct6798d", SensorType::Fan, L"Fan #1", L"Nuvoton NCT6798D", L"RPM", 1021},
        {L"/lpc/nct6798d", SensorType::Other, L"Fan #2", L"Nuvoton NCT6798D", L"%", 42.7},
        {L"/ram", SensorType::Other, L"Memory Used", L"Generic Memory", L"GB", 13.6},
        {L"/gpu-amd/0", SensorType::Other, L"GPU Memory Used", L"AMD Radeon RX 6800 XT", L"MB", 3120},
        {L"/nvme/0", SensorType::Temperature, L"Composite Temperature", L"Samsung SSD 980 PRO 1TB", L"\u00B0C", 71},
        {L"/nvme/0", SensorType::Other, L"Read Rate", L"Samsung SSD 980 PRO 1TB", L"B/s", 1.25e6},
    };
    for (const Case& c : cases) {
        const SensorReading* r = find(m.set, c.deviceId, c.type, c.label);
        ASSERT_NE(r, nullptr) << testing::PrintToString(std::wstring(c.label));
        EXPECT_EQ(r->device, c.device);
        EXPECT_EQ(r->unit, c.unit);
        // The tolerance grows with the value: about 0.006 for 61.375 and about 125 for 1.25e6. The
        // added 1 keeps it from shrinking to nothing for values near zero.
        EXPECT_NEAR(r->value, c.value, 1e-4 * (1 + c.value));
    }
}

TEST(HardwareMonitor, SensorTypeNames) {
    struct Case {
        const wchar_t* name;
        bool known;
        SensorType type;
        const wchar_t* unit;
    };
    const Case cases[] = {
        {L"Temperature", true, SensorType::Temperature, L"\u00B0C"},
        {L"Voltage", true, SensorType::Voltage, L"V"},
        {L"Fan", true, SensorType::Fan, L"RPM"},
        {L"Current", true, SensorType::Current, L"A"},
        {L"Power", true, SensorType::Power, L"W"},
        {L"Clock", true, SensorType::Clock, L"MHz"},
        {L"Load", true, SensorType::Usage, L"%"},
        {L"SmallData", true, SensorType::Other, L"MB"},
        {L"Data", true, SensorType::Other, L"GB"},
        {L"Throughput", true, SensorType::Other, L"B/s"},
        {L"Level", true, SensorType::Other, L"%"},
        {L"Energy", true, SensorType::Other, L"mWh"},
        {L"TimeSpan", true, SensorType::Other, L"s"},
        {L"Frequency", true, SensorType::Other, L"Hz"},
        {L"Flow", true, SensorType::Other, L"L/h"},
        {L"Factor", true, SensorType::Other, L""},
        {L"Noise", true, SensorType::Other, L"dBA"},
        // The providers publish the enumeration's own spelling.
        {L"temperature", false, SensorType::Other, L""},
        {L"Wobble", false, SensorType::Other, L""},
        {L"", false, SensorType::Other, L""},
    };
    for (const Case& c : cases) {
        // Both outputs start with values that would show if they were left alone. An unknown name
        // must still overwrite them, with Other and an empty unit, and not merely return false.
        SensorType type = SensorType::Fan;
        std::wstring unit = L"left over";
        EXPECT_EQ(hardwareMonitorSensorType(c.name, type, unit), c.known) << testing::PrintToString(std::wstring(c.name));
        EXPECT_EQ(type, c.type) << testing::PrintToString(std::wstring(c.name));
        EXPECT_EQ(unit, c.unit) << testing::PrintToString(std::wstring(c.name));
    }
}

TEST(HardwareMonitor, HostileRowsAreLeftOut) {
    Monitor m;
    WmiNamespace ns = wmirows::intelDesktop();
    // Counted before the hostile rows are added, so the size check below measures just what they
    // contribute.
    const size_t good = ns.sensors.size();
    for (auto& row : wmirows::hostileSensors(L"/intelcpu/0")) ns.sensors.push_back(row);
    // Hardware rows without a name or identifier name nothing.
    ns.hardware.push_back({{L"Identifier", WmiValue::ofText(L"/nameless/0")}});
    ns.hardware.push_back({{L"Name", WmiValue::ofText(L"No Identifier")}});
    // Its parent has a hardware row, but that row carries no name. The reading must survive with
    // an empty device.
    ns.sensors.push_back(wmirows::sensor(L"Nameless Parent", L"/nameless/0", L"Load", 5));
    m.wmi->namespaces[libreSpace] = ns;

    ASSERT_TRUE(m.read());
    // Three of the added rows are usable: one of an unknown type, one whose parent has no hardware
    // row and one whose parent has no name. A gap in the description costs the type, unit or
    // device, not the reading.
    EXPECT_EQ(m.set.size(), good + 3);
    // The label marks the rows that must be dropped, so a single one slipping through is caught
    // even if the count happens to agree.
    for (const auto& r : m.set) EXPECT_EQ(r.label.find(L"Hostile"), std::wstring::npos);
    const SensorReading* odd = find(m.set, L"/intelcpu/0", SensorType::Other, L"Odd Type");
    ASSERT_NE(odd, nullptr);
    EXPECT_EQ(odd->unit, L"");
    const SensorReading* orphan = find(m.set, L"/nowhere/0", SensorType::Temperature, L"Orphan");
    ASSERT_NE(orphan, nullptr);
    EXPECT_EQ(orphan->device, L"");
    const SensorReading* nameless = find(m.set, L"/nameless/0", SensorType::Usage, L"Nameless Parent");
    ASSERT_NE(nameless, nullptr);
    EXPECT_EQ(nameless->device, L"");
}

TEST(HardwareMonitor, RowsShorterThanAskedAreLeftOut) {
    const std::map<std::wstring, std::wstring> names{{L"/amdcpu/0", L"AMD Ryzen 5 3600"}};
    // The values stand in the order name, parent, type, value, since a WmiRow is read by position
    // and not by column name.
    WmiRow full{WmiValue::ofText(L"Core (Tctl/Tdie)"), WmiValue::ofText(L"/amdcpu/0"),
                WmiValue::ofText(L"Temperature"), WmiValue::ofNumber(47.5)};
    // Rows of no, four, three and one values. Only the complete one may give a reading; using a
    // fixed position in the others would run past their end.
    std::vector<WmiRow> rows{{}, full, {full.begin(), full.end() - 1}, {full.begin(), full.begin() + 1}};
    SensorSet set = hardwareMonitorReadings(rows, names);
    ASSERT_EQ(set.size(), 1u);
    EXPECT_EQ(set[0].device, L"AMD Ryzen 5 3600");
    // A name needs both the identifier and the name column, so neither the empty row nor the one
    // with a single value adds an entry.
    EXPECT_EQ(hardwareMonitorNames({{}, {WmiValue::ofText(L"/amdcpu/0")}}).size(), 0u);
}

TEST(HardwareMonitor, LibreFirstThenOpen) {
    Monitor m;
    m.wmi->namespaces[openSpace] = wmirows::intelDesktop();
    ASSERT_TRUE(m.read());
    EXPECT_EQ(m.monitor->name(), L"OpenHardwareMonitor");
    EXPECT_NE(find(m.set, L"/intelcpu/0", SensorType::Temperature, L"CPU Package"), nullptr);

    // Started later, LibreHardwareMonitor is taken once its retry comes.
    m.wmi->namespaces[libreSpace] = wmirows::amdDesktop();
    // The first read, at second 0, found no LibreHardwareMonitor. Its retry is due at second 5, so
    // the reads at seconds 1 to 4 stay with the other program even though the rows are already
    // there.
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(m.readNextSecond());
        EXPECT_EQ(m.monitor->name(), L"OpenHardwareMonitor") << i;
    }
    ASSERT_TRUE(m.readNextSecond());
    EXPECT_EQ(m.monitor->name(), L"LibreHardwareMonitor");
    EXPECT_NE(find(m.set, L"/amdcpu/0", SensorType::Temperature, L"Core (Tctl/Tdie)"), nullptr);
    // With both running, the other is not asked.
    const int openQueries = m.wmi->queriesOf(openSpace, L"Sensor");
    ASSERT_TRUE(m.readNextSecond());
    EXPECT_EQ(m.wmi->queriesOf(openSpace, L"Sensor"), openQueries);
}

TEST(HardwareMonitor, AtMostOneQueryASecondAndTheLastSetBetween) {
    Monitor m;
    m.wmi->namespaces[libreSpace] = wmirows::amdDesktop();
    ASSERT_TRUE(m.read());
    // A reference into the fake's own rows: assigning to it changes what the next query returns,
    // while a set already read keeps its value. Index 14 has to remain the row of this label.
    auto& value = m.wmi->namespaces[libreSpace].sensors[14].at(L"Value");  // Core (Tctl/Tdie)
    value = WmiValue::ofNumber(75.0);
    // Reads at 300, 600 and 900 ms fall within the first second, so they must still show 61.375
    // although the provider already holds 75.
    for (int i = 0; i < 3; ++i) {
        m.clock.advance(300);
        ASSERT_TRUE(m.read());
        EXPECT_DOUBLE_EQ(find(m.set, L"/amdcpu/0", SensorType::Temperature, L"Core (Tctl/Tdie)")->value, 61.375);
    }
    EXPECT_EQ(m.wmi->queriesOf(libreSpace, L"Sensor"), 1);
    m.clock.advance(100);  // a second after the first
    ASSERT_TRUE(m.read());
    EXPECT_EQ(m.wmi->queriesOf(libreSpace, L"Sensor"), 2);
    EXPECT_DOUBLE_EQ(find(m.set, L"/amdcpu/0", SensorType::Temperature, L"Core (Tctl/Tdie)")->value, 75.0);
    // Names are asked once, not with every reading.
    EXPECT_EQ(m.wmi->queriesOf(libreSpace, L"Hardware"), 1);
}

TEST(HardwareMonitor, NewHardwareIsNamed) {
    Monitor m;
    m.wmi->namespaces[libreSpace] = wmirows::hybridLaptop();
    ASSERT_TRUE(m.read());
    m.wmi->namespaces[libreSpace].hardware.push_back(wmirows::hardware(L"/nvme/0", L"KIOXIA XG8", L"Storage"));
    m.wmi->namespaces[libreSpace].sensors.push_back(wmirows::sensor(L"Temperature", L"/nvme/0", L"Temperature", 44));
    // The new sensor's parent is not among the names read so far, which makes the monitor ask for
    // the hardware once more. That accounts for the second Hardware query below.
    ASSERT_TRUE(m.readNextSecond());
    const SensorReading* drive = find(m.set, L"/nvme/0", SensorType::Temperature, L"Temperature");
    ASSERT_NE(drive, nullptr);
    EXPECT_EQ(drive->device, L"KIOXIA XG8");
    EXPECT_EQ(m.wmi->queriesOf(libreSpace, L"Hardware"), 2);
}

TEST(HardwareMonitor, NotRunningAndFailingNamespacesAreAskedAgainAfterAWhile) {
    struct Case {
        const char* what;
        bool present;
        WmiStatus status;
    };
    for (const Case& c : {Case{"no namespace", false, WmiStatus::Ok}, Case{"no class", true, WmiStatus::NoNamespace},
                          Case{"failing", true, WmiStatus::Failed}}) {
        Monitor m;
        // In the first case the namespace gets no entry at all; in the others it exists but
        // answers with an error status. All of them must lead to the same retry rhythm.
        if (c.present) m.wmi->namespaces[libreSpace].status = c.status;
        m.wmi->namespaces[openSpace].status = WmiStatus::Failed;
        for (int second = 0; second < 12; ++second) {
            EXPECT_FALSE(m.read()) << c.what;
            EXPECT_TRUE(m.set.empty()) << c.what;
            // With neither program answering, the name falls back to the first choice.
            EXPECT_EQ(m.monitor->name(), L"LibreHardwareMonitor") << c.what;
            m.clock.advance(1000);
        }
        // Seconds 0, 5 and 10.
        EXPECT_EQ(m.wmi->queriesOf(libreSpace, L"Sensor"), 3) << c.what;
        EXPECT_EQ(m.wmi->queriesOf(openSpace, L"Sensor"), 3) << c.what;
    }
}

TEST(HardwareMonitor, AProgramThatStopsGivesNoMoreReadings) {
    struct Case {
        const char* what;
        // A plain function pointer is enough, because the lambdas capture nothing: libreSpace is
        // at namespace scope.
        void (*stop)(FakeWmi&);
    };
    const Case cases[] = {
        {"namespace gone", [](FakeWmi& w) { w.namespaces.erase(libreSpace); }},
        {"provider failing", [](FakeWmi& w) { w.namespaces[libreSpace].status = WmiStatus::Failed; }},
        // Its namespace may stay behind, empty.
        {"no sensors left", [](FakeWmi& w) { w.namespaces[libreSpace].sensors.clear(); }},
    };
    for (const Case& c : cases) {
        Monitor m;
        m.wmi->namespaces[libreSpace] = wmirows::amdDesktop();
        ASSERT_TRUE(m.read()) << c.what;
        c.stop(*m.wmi);
        m.clock.advance(300);
        EXPECT_TRUE(m.read()) << c.what << ": the last set until the next query";
        // This query, 1.3 s after the first, finds the program gone. Its old set has to be dropped
        // at once and not handed out until the retry.
        EXPECT_FALSE(m.readNextSecond()) << c.what;
        EXPECT_TRUE(m.set.empty()) << c.what;
        m.clock.advance(300);
        // Only 300 ms after the failed query the provider is not asked again, and the answer
        // between queries must be the failure, not the readings from before it.
        EXPECT_FALSE(m.read()) << c.what;
        EXPECT_TRUE(m.set.empty()) << c.what;

        // And comes back.
        m.wmi->namespaces[libreSpace] = wmirows::amdDesktop();
        bool back = false;
        // Six steps of a second are enough for a retry that comes after five; the loop ends at the
        // first read that succeeds.
        for (int second = 0; second < 6 && !back; ++second) back = m.readNextSecond();
        EXPECT_TRUE(back) << c.what;
        EXPECT_EQ(m.set.size(), wmirows::amdDesktop().sensors.size()) << c.what;
    }
}

TEST(HardwareMonitor, AProviderOfSixtyMillisecondsAQueryIsUsedAndASlowOneKeepsToItsLimits) {
    Monitor m;
    m.wmi->namespaces[libreSpace] = wmirows::amdDesktop();
    m.wmi->namespaces[openSpace] = wmirows::intelDesktop();
    // The readings and then the names, each with a deadline of its own.
    m.wmi->namespaces[libreSpace].delayMs = 60;
    int64_t before = m.clock.now;
    ASSERT_TRUE(m.read());
    // Fatal on a mismatch, since the two entries are indexed right below.
    ASSERT_EQ(m.wmi->calls.size(), 2u);
    EXPECT_EQ(m.wmi->calls[0].className, L"Sensor");
    EXPECT_EQ(m.wmi->calls[0].timeoutMs, 400);
    EXPECT_EQ(m.wmi->calls[1].className, L"Hardware");
    EXPECT_EQ(m.wmi->calls[1].timeoutMs, 400);
    // Two queries of 60 ms each: the fake moves the clock by its delay, so the clock shows what a
    // read costs.
    EXPECT_EQ(m.clock.now - before, 120);
    const SensorReading* cpu = find(m.set, L"/amdcpu/0", SensorType::Temperature, L"Core (Tctl/Tdie)");
    ASSERT_NE(cpu, nullptr);
    EXPECT_NE(cpu->device, L"") << "named";
    EXPECT_EQ(m.monitor->name(), L"LibreHardwareMonitor");

    // Too slow for three reads in a row: gone, and the other program is taken.
    m.wmi->namespaces[libreSpace].delayMs = 500;
    for (int i = 0; i < 2; ++i) {
        // readNextSecond moves the clock by 1000 ms before it reads. Adding that here leaves only
        // the time spent in the read, which may not exceed one deadline.
        before = m.clock.now + 1000;
        EXPECT_TRUE(m.readNextSecond()) << "slow now and then keeps the last set";
        EXPECT_LE(m.clock.now - before, 400);
        EXPECT_EQ(m.monitor->name(), L"LibreHardwareMonitor");
    }
    before = m.clock.now + 1000;
    EXPECT_FALSE(m.readNextSecond());
    EXPECT_LE(m.clock.now - before, 400);
    EXPECT_TRUE(m.set.empty());
    // The read that gives up on the slow program does not go on to the other one. Otherwise it
    // could cost two deadlines; the other program is first asked a second later.
    EXPECT_EQ(m.wmi->queriesOf(openSpace, L"Sensor"), 0);
    ASSERT_TRUE(m.readNextSecond());
    EXPECT_EQ(m.monitor->name(), L"OpenHardwareMonitor");
}
