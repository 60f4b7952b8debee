// What the naming table picks from sensor sets of real machines (the
// fixtures in tests/sensors/fixtures, each naming its source), against
// what the user of that machine expects to see.
#include "HwInfo.h"
#include "RealMachines.h"
#include "SensorGpu.h"
#include "SensorTable.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using namespace realmachines;

enum class Format { HwInfoMemory, HwInfoLog, MonitorReport };

SensorSet readingsOf(const wchar_t* resource, Format format) {
    std::string bytes = fixture(resource);
    switch (format) {
        case Format::HwInfoMemory: {
            SensorSet set;
            EXPECT_EQ(hwinfo::parse(bytes.data(), bytes.size(), set), hwinfo::Refusal::None);
            return set;
        }
        case Format::HwInfoLog: return hwinfoLogReadings(bytes);
        case Format::MonitorReport: return hardwareMonitorReportReadings(bytes);
    }
    return {};
}

constexpr uint64_t MB = 1024 * 1024;

struct Card {
    std::wstring name;
    std::optional<uint32_t> load, temperature, clockMhz, memoryPercent;
};

struct Machine {
    const char* what;
    const wchar_t* resource;
    Format format;
    // The adapters DXGI would list there: the card's memory as its maker
    // states it; a built-in one's share of system memory as Windows gives
    // it (half the memory). None where the program's figures suffice.
    std::vector<DisplayAdapter> adapters;
    std::wstring cpuName;
    std::optional<double> temperature, clockMhz, volts;
    Card card;
};

const Machine machines[] = {
    {"Ryzen 9 7900X (Zen 4) with an RX 7800 XT (RDNA3) and a Radeon 610M, HWiNFO's shared memory",
     L"MACHINE_7900X_SM2", Format::HwInfoMemory,
     {{L"AMD Radeon RX 7800 XT", 16368 * MB, 32 * 1024 * MB}, {L"AMD Radeon(TM) Graphics", 512 * MB, 32 * 1024 * MB}},
     L"AMD Ryzen 9 7900X", 53.125, 5350.0, 1.2197681665420532,
     // Its engine clock is the shaders'; 7,624 of 16,368 MB in use.
     {L"AMD Radeon RX 7800 XT", 1, 41, 43, 46}},
    {"Atom E3950, built-in graphics only, HWiNFO's log", L"MACHINE_E3950_CSV", Format::HwInfoLog,
     {{L"Intel(R) HD Graphics 505", 128 * MB, 4096 * MB}},
     L"Intel Atom Processor E3950", 100.0, 2000.0, 1.205,
     // The processor's graphics: named by the adapter, 131 MB of system memory.
     {L"Intel(R) HD Graphics 505", 2, 94, 500, 3}},
    {"Ryzen 9 7950X (Zen 4) with an RTX 2070, LibreHardwareMonitor", L"MACHINE_7950X_LHM", Format::MonitorReport, {},
     L"AMD Ryzen 9 7950X 1", 58.875, 5489.68, 1.41464,
     {L"NVIDIA GeForce RTX 2070", 16, 37, 300, 13}},
    {"Core i5-12490F (Alder Lake) with an RX 580 (Polaris), LibreHardwareMonitor", L"MACHINE_12490F_LHM",
     Format::MonitorReport, {{L"Radeon RX 580 Series", 8192 * MB, 8192 * MB}},
     L"12th Gen Intel Core i5-12490F", 44.0, 3993.61, 1.14136,
     {L"Radeon RX 580 Series", 0, 50, 767, 10}},
    {"Core i5-13400 (P- and E-cores), built-in graphics only, LibreHardwareMonitor", L"MACHINE_13400_LHM",
     Format::MonitorReport, {{L"Intel(R) UHD Graphics 730", 128 * MB, 8192 * MB}},
     L"13th Gen Intel Core i5-13400", 37.0, 4592.65, 1.0448,
     {L"Intel(R) UHD Graphics 730", 0, std::nullopt, std::nullopt, 16}},
    {"Core i5-13400 with an RX 5600 XT (RDNA1), LibreHardwareMonitor", L"MACHINE_13400RX_LHM", Format::MonitorReport,
     {{L"AMD Radeon RX 5600 XT", 6144 * MB, 8192 * MB}},
     L"13th Gen Intel Core i5-13400", 73.0, 4093.44, 1.09729,
     // Its "GPU Memory" load (1 %) is the memory controller's: 505 of 6,144 MB are in use.
     {L"AMD Radeon RX 5600 XT", 2, 56, 37, 8}},
    {"laptop, Core i7-10875H with built-in graphics only, LibreHardwareMonitor", L"MACHINE_10875H_LHM",
     Format::MonitorReport, {}, L"Intel Core i7-10875H", 62.0, 4507.83, 1.30725,
     {L"Intel(R) UHD Graphics", 1, std::nullopt, std::nullopt, std::nullopt}},
    {"laptop, Core i9-12900H (P- and E-cores) with an RTX 3050 and Iris Xe, LibreHardwareMonitor",
     L"MACHINE_12900H_LHM", Format::MonitorReport, {}, L"12th Gen Intel Core i9-12900H", 69.0, 4427.93, 0.751587,
     {L"NVIDIA GeForce RTX 3050 Laptop GPU", 0, 55, 210, 2}},
    {"laptop, Ryzen 7 5800H with its Radeon (Vega 8) only, LibreHardwareMonitor", L"MACHINE_5800H_LHM",
     Format::MonitorReport, {}, L"AMD Ryzen 7 5800H with Radeon Graphics", 71.75, 4142.23, 1.55,
     {L"AMD Radeon(TM) Graphics", 10, std::nullopt, 1800, std::nullopt}},
    {"laptop, Core i5-10300H with a GTX 1650, LibreHardwareMonitor not run as administrator", L"MACHINE_10300H_LHM",
     Format::MonitorReport, {}, L"Intel Core i5-10300H", std::nullopt, std::nullopt, std::nullopt,
     {L"NVIDIA GeForce GTX 1650", 0, 42, 645, 3}},
    {"laptop, Core i5-9300H with a GTX 1050, OpenHardwareMonitor", L"MACHINE_9300H_OHM", Format::MonitorReport, {},
     L"Intel Core i5-9300H", 45.0, 2400.01, std::nullopt,  // it reads no core voltage there
     {L"NVIDIA NVIDIA GeForce GTX 1050", 0, 42, 898, 1}},
    {"mini PC, Core i9-13900HK (P- and E-cores) with Iris Xe only, LibreHardwareMonitor 0.9.6", L"MACHINE_13900HK_LHM",
     Format::MonitorReport, {}, L"13th Gen Intel Core i9-13900HK", 68.0, 3394.56, 0.997925,
     // 2,012 of the 16,231 MB of system memory it may use, as the program gives them.
     {L"Intel(R) Iris(R) Xe Graphics", 72, std::nullopt, 300, 12}},
};

template <typename T, typename U>
void expectFigure(bool has, T value, const std::optional<U>& expected, const char* what) {
    EXPECT_EQ(has, expected.has_value()) << what;
    if (has && expected) {
        EXPECT_NEAR(static_cast<double>(value), static_cast<double>(*expected), 1e-9) << what;
    }
}

}  // namespace

TEST(RealMachines, EachGivesTheFiguresItsUserExpects) {
    for (const Machine& m : machines) {
        SCOPED_TRACE(m.what);
        SensorSet set = readingsOf(m.resource, m.format);
        ASSERT_FALSE(set.empty());

        ProcessorFigures cpu = processorFigures(set);
        EXPECT_EQ(cpu.name, m.cpuName);
        expectFigure(cpu.hasTemperature, cpu.temperature, m.temperature, "processor temperature");
        EXPECT_FALSE(cpu.fahrenheit);
        expectFigure(cpu.hasClock, cpu.clockMhz, m.clockMhz, "processor clock");
        expectFigure(cpu.hasVoltage, cpu.volts, m.volts, "processor voltage");

        GpuFigures card = gpuFigures(set, m.adapters);
        ASSERT_TRUE(card.found);
        EXPECT_EQ(card.name, m.card.name);
        const GpuStats& s = card.stats;
        expectFigure(s.hasLoad, s.load, m.card.load, "card load");
        expectFigure(s.hasTemperature, s.temperature, m.card.temperature, "card temperature");
        std::optional<uint32_t> clockKhz;
        if (m.card.clockMhz) clockKhz = *m.card.clockMhz * 1000;
        EXPECT_EQ(s.hasClock, clockKhz.has_value()) << "card clock";
        if (s.hasClock && clockKhz) {
            EXPECT_NEAR(s.clock, *clockKhz, 1000) << "card clock";
        }
        expectFigure(s.hasMemoryUsed, s.memoryUsed, m.card.memoryPercent, "card memory");
    }
}

TEST(RealMachines, WithoutTheAdaptersAProgramThatGivesNoTotalGivesNoMemoryFigure) {
    // HWiNFO's AMD memory in MB and LibreHardwareMonitor's AMD controller
    // load are no share of the card's memory on their own.
    for (const wchar_t* resource : {L"MACHINE_7900X_SM2", L"MACHINE_13400RX_LHM"}) {
        SensorSet set = readingsOf(resource, resource[8] == L'7' ? Format::HwInfoMemory : Format::MonitorReport);
        GpuFigures card = gpuFigures(set);
        ASSERT_TRUE(card.found);
        EXPECT_FALSE(card.stats.hasMemoryUsed);
    }
    // The processor's own graphics with no adapter listed keep a name of their own.
    GpuFigures builtIn = gpuFigures(readingsOf(L"MACHINE_E3950_CSV", Format::HwInfoLog));
    ASSERT_TRUE(builtIn.found);
    EXPECT_EQ(builtIn.name, L"Integrated graphics");
    EXPECT_TRUE(builtIn.stats.hasLoad);
    EXPECT_FALSE(builtIn.stats.hasMemoryUsed);
}

namespace {

class ListedAdapters : public DisplayAdapters {
public:
    // Not there for the first notReadyFor asks, as while DXGI still lists them.
    ListedAdapters(std::vector<DisplayAdapter> adapters, int* asked, int notReadyFor = 0)
        : adapters(std::move(adapters)), asked(asked), notReadyFor(notReadyFor) {}
    bool list(std::vector<DisplayAdapter>& out) override {
        ++*asked;
        if (notReadyFor-- > 0) return false;
        out = adapters;
        return true;
    }

private:
    std::vector<DisplayAdapter> adapters;
    int* asked;
    int notReadyFor;
};

}  // namespace

TEST(RealMachines, TheSensorCardAsksTheSystemsAdaptersOnceAndOnlyWhenItLacksAFigure) {
    int asked = 0;
    SensorGpu gpu(std::make_unique<ListedAdapters>(
        std::vector<DisplayAdapter>{{L"AMD Radeon RX 7800 XT", 16368 * MB, 0}}, &asked, 2));
    SensorSet dump = readingsOf(L"MACHINE_7900X_SM2", Format::HwInfoMemory);
    // While the list is not there the card has no memory figure, and no cycle waits for it.
    for (int cycle = 0; cycle < 2; ++cycle) {
        gpu.use(&dump);
        ASSERT_TRUE(gpu.init());
        EXPECT_FALSE(gpu.getStats().hasMemoryUsed);
    }
    for (int cycle = 0; cycle < 3; ++cycle) {
        gpu.use(&dump);
        ASSERT_TRUE(gpu.init());
        EXPECT_EQ(gpu.getStats().memoryUsed, 46u);
    }
    EXPECT_EQ(asked, 3);

    int askedToo = 0;
    SensorGpu nvidia(std::make_unique<ListedAdapters>(std::vector<DisplayAdapter>{}, &askedToo));
    SensorSet lhm = readingsOf(L"MACHINE_7950X_LHM", Format::MonitorReport);
    nvidia.use(&lhm);
    ASSERT_TRUE(nvidia.init());
    EXPECT_EQ(askedToo, 0) << "used over total from the program itself";
    nvidia.use(nullptr);
    EXPECT_FALSE(nvidia.init());
}
