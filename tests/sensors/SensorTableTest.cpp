/*
 * Hand-written device lists go through setOf into a flat SensorSet, and the tests check which
 * processor and graphics card figures processorFigures and gpuFigures pick out of it. The central
 * test runs three machines, each in HWiNFO's naming and in LibreHardwareMonitor's, with decoy
 * readings such as board, drive and bus figures beside the right ones. The later tests each take
 * one rule: value limits, units, zeros, core-only processors, built-in against discrete graphics,
 * and memory percentages worked out from an adapter's size. Two helpers, processorClockText and
 * isIntegratedGraphics, are called directly without a set.
 */
#include "SensorTable.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using T = SensorType;
// The unit text of Celsius readings. The degree sign is written as an escape, so the string does
// not depend on the encoding the source is read in.
const std::wstring C = L"\u00B0C";

// One device's readings: HWiNFO names the device by its sensor, the
// hardware monitors by name and identifier.
struct Dev {
    // The id stays empty for devices in HWiNFO's naming and holds a path such as /amdcpu/0 for the
    // monitors, so a set shows which naming it imitates.
    std::wstring device, id;
    std::vector<std::tuple<T, std::wstring, std::wstring, double>> readings;
};

// Flattens the devices into one row per reading, repeating the device name and id on each row.
// Order is kept, devices first and then their readings, and tests rely on it: one changes set[0],
// another removes rows from the back and the front. A device without readings leaves no row at
// all.
SensorSet setOf(const std::vector<Dev>& devices) {
    SensorSet set;
    for (const Dev& d : devices)
        for (const auto& [type, label, unit, value] : d.readings) set.push_back({d.device, d.id, type, label, unit, value});
    return set;
}

// What both functions must give for one machine. Temperatures are in Celsius and clocks in MHz
// here, while the clock inside the GpuStats is in kHz.
struct Expected {
    std::wstring cpuName;
    double temperature;
    double clock;
    double volts;  // 0: none
    std::wstring gpuName;
    GpuStats gpu;
};

// Builds the expected card figures. Memory is a percentage and the clock is in kHz, so a reading
// of 2510.0 MHz is expected as 2510000. With withMemory false the memory argument is dropped:
// memoryUsed stays 0 and hasMemoryUsed is false, as for a card that has no memory reading.
GpuStats gpu(uint32_t load, uint32_t temperature, uint32_t memory, uint32_t clockKhz, bool withMemory = true) {
    GpuStats s;
    s.load = load, s.temperature = temperature, s.memoryUsed = withMemory ? memory : 0, s.clock = clockKhz;
    s.hasLoad = s.hasTemperature = s.hasClock = true;
    s.hasMemoryUsed = withMemory;
    return s;
}

// The same three machines as each program names them.
struct Machine {
    // Printed through SCOPED_TRACE, so that a failure inside the loop tells which machine and
    // which program's naming it belongs to.
    const char* what;
    SensorSet set;
    Expected expected;
};

// The entries come in pairs, one machine under two namings, and a pair expects the same figures.
// The exception is the laptop's card memory: the HWiNFO entry has no memory reading, while the
// monitor gives 1024 of 4096 MB, which is 25 percent. Wrong candidates are placed on purpose and
// often read higher than the right one, such as a drive at 93.0 beside a processor at 79.0, so
// picking the maximum of all temperatures would fail. Keep such decoys when adding a machine.
std::vector<Machine> machines() {
    return {
        {"AMD desktop, HWiNFO",
         setOf({
             {L"CPU [#0]: AMD Ryzen 9 7950X", L"",
              {{T::Clock, L"Core 0 Clock (perf #2/2)", L"MHz", 5480.2},
               {T::Clock, L"Core 1 Clock (perf #1/1)", L"MHz", 5701.5},
               {T::Clock, L"Core 1 T0 Effective Clock", L"MHz", 5900.0},
               {T::Clock, L"Bus Clock", L"MHz", 100.0},
               {T::Other, L"Core 0 Ratio", L"x", 54.8}}},
             {L"CPU [#0]: AMD Ryzen 9 7950X: Enhanced", L"",
              {{T::Temperature, L"CPU (Tctl/Tdie)", C, 71.9},
               {T::Temperature, L"CPU Die (average)", C, 66.0},
               {T::Temperature, L"CCD1 (Tdie)", C, 74.0},
               {T::Voltage, L"CPU Core Voltage (SVI3 TFN)", L"V", 1.281},
               {T::Voltage, L"SoC Voltage (SVI3 TFN)", L"V", 1.25},
               {T::Voltage, L"Core VIDs (avg)", L"V", 1.3}}},
             {L"ASUS ROG CROSSHAIR X670E HERO (Nuvoton NCT6799D)", L"",
              {{T::Temperature, L"CPU", C, 88.0}, {T::Temperature, L"Motherboard", C, 35.0}}},
             {L"S.M.A.R.T.: Samsung SSD 990 PRO 2TB", L"", {{T::Temperature, L"Drive Temperature", C, 79.0}}},
             {L"GPU [#0]: AMD Radeon RX 7900 XTX:", L"",
              {{T::Temperature, L"GPU Temperature", C, 58.0},
               {T::Temperature, L"GPU Memory Junction Temperature", C, 76.0},
               {T::Clock, L"GPU Clock", L"MHz", 2510.0},
               {T::Usage, L"GPU Utilization", L"%", 97.0},
               {T::Usage, L"GPU Memory Usage", L"%", 41.3}}},
         }),
         {L"AMD Ryzen 9 7950X", 71.9, 5701.5, 1.281, L"AMD Radeon RX 7900 XTX", gpu(97, 58, 41, 2510000)}},
        {"AMD desktop, LibreHardwareMonitor",
         setOf({
             {L"AMD Ryzen 9 7950X", L"/amdcpu/0",
              {{T::Temperature, L"Core (Tctl/Tdie)", C, 71.9},
               {T::Temperature, L"CCD1 (Tdie)", C, 74.0},
               {T::Clock, L"Core #1", L"MHz", 5480.2},
               {T::Clock, L"Core #2", L"MHz", 5701.5},
               {T::Clock, L"Bus Speed", L"MHz", 100.0},
               {T::Voltage, L"Core (SVI3 TFN)", L"V", 1.281},
               {T::Voltage, L"SoC (SVI3 TFN)", L"V", 1.25},
               {T::Voltage, L"Core #1 VID", L"V", 1.3}}},
             {L"Nuvoton NCT6799D", L"/lpc/nct6799d/0", {{T::Temperature, L"CPU Core", C, 88.0}}},
             {L"Samsung SSD 990 PRO 2TB", L"/nvme/0", {{T::Temperature, L"Composite Temperature", C, 79.0}}},
             {L"AMD Radeon RX 7900 XTX", L"/gpu-amd/0",
              {{T::Temperature, L"GPU Core", C, 58.0},
               {T::Temperature, L"GPU Hot Spot", C, 76.0},
               {T::Clock, L"GPU Core", L"MHz", 2510.0},
               {T::Usage, L"GPU Core", L"%", 97.0},
               {T::Other, L"GPU Memory Used", L"MB", 10240.0},
               {T::Other, L"GPU Memory Total", L"MB", 24560.0}}},
         }),
         {L"AMD Ryzen 9 7950X", 71.9, 5701.5, 1.281, L"AMD Radeon RX 7900 XTX", gpu(97, 58, 41, 2510000)}},
        {"Intel desktop with P- and E-cores, HWiNFO",
         setOf({
             {L"CPU [#0]: Intel Core i9-13900K", L"",
              {{T::Clock, L"P-core 0 Clock (perf #2/2)", L"MHz", 5500.0},
               {T::Clock, L"E-core 16 Clock (perf #9/9)", L"MHz", 4300.0},
               {T::Clock, L"Bus Clock", L"MHz", 100.0},
               {T::Voltage, L"P-core 0 VID", L"V", 1.342},
               {T::Voltage, L"E-core 16 VID", L"V", 1.21}}},
             {L"CPU [#0]: Intel Core i9-13900K: DTS", L"",
              {{T::Temperature, L"P-core 0", C, 68.0},
               {T::Temperature, L"P-core 0 Distance to TjMAX", C, 32.0},
               {T::Temperature, L"Core Max", C, 81.0},
               {T::Temperature, L"CPU Package", C, 79.0}}},
             {L"CPU [#0]: Intel Core i9-13900K: Enhanced", L"", {{T::Voltage, L"Vcore", L"V", 1.290}}},
             {L"Drive: WDC WD40EFRX-68N32N0", L"", {{T::Temperature, L"Drive Temperature", C, 93.0}}},
             {L"GPU [#0]: NVIDIA GeForce RTX 4090:", L"",
              {{T::Temperature, L"GPU Temperature", C, 64.0},
               {T::Clock, L"GPU Clock", L"MHz", 2745.0},
               {T::Usage, L"GPU Core Load", L"%", 99.0},
               {T::Usage, L"GPU Memory Usage", L"%", 30.0}}},
         }),
         {L"Intel Core i9-13900K", 79.0, 5500.0, 1.290, L"NVIDIA GeForce RTX 4090", gpu(99, 64, 30, 2745000)}},
        {"Intel desktop with P- and E-cores, LibreHardwareMonitor",
         setOf({
             {L"Intel Core i9-13900K", L"/intelcpu/0",
              {{T::Temperature, L"CPU Package", C, 79.0},
               {T::Temperature, L"P-Core #1", C, 68.0},
               {T::Temperature, L"Core Max", C, 81.0},
               {T::Temperature, L"P-Core #1 Distance to TjMax", C, 32.0},
               {T::Clock, L"P-Core #1", L"MHz", 5500.0},
               {T::Clock, L"E-Core #1", L"MHz", 4300.0},
               {T::Clock, L"Bus Speed", L"MHz", 100.0},
               {T::Voltage, L"CPU Core", L"V", 1.290},
               {T::Voltage, L"P-Core #1 VID", L"V", 1.342}}},
             {L"WDC WD40EFRX-68N32N0", L"/hdd/0", {{T::Temperature, L"Temperature", C, 93.0}}},
             {L"NVIDIA GeForce RTX 4090", L"/gpu-nvidia/0",
              {{T::Temperature, L"GPU Core", C, 64.0},
               {T::Clock, L"GPU Core", L"MHz", 2745.0},
               {T::Usage, L"GPU Core", L"%", 99.0},
               {T::Usage, L"GPU Memory", L"%", 30.0}}},
         }),
         {L"Intel Core i9-13900K", 79.0, 5500.0, 1.290, L"NVIDIA GeForce RTX 4090", gpu(99, 64, 30, 2745000)}},
        {"laptop with an integrated and a discrete GPU, HWiNFO",
         setOf({
             {L"CPU [#0]: Intel Core i7-1260P", L"",
              {{T::Clock, L"P-core 0 Clock (perf #1/1)", L"MHz", 4690.0},
               {T::Clock, L"E-core 4 Clock (perf #2/2)", L"MHz", 3390.0},
               {T::Voltage, L"P-core 0 VID", L"V", 1.1}}},
             {L"CPU [#0]: Intel Core i7-1260P: DTS", L"", {{T::Temperature, L"CPU Package", C, 88.0}}},
             {L"GPU [#0]: Intel Iris Xe Graphics:", L"",
              {{T::Temperature, L"GPU Temperature", C, 87.0},
               {T::Clock, L"GPU Clock", L"MHz", 1400.0},
               {T::Usage, L"GPU D3D Usage", L"%", 12.0}}},
             {L"GPU [#1]: NVIDIA GeForce RTX 3050 Ti Laptop GPU:", L"",
              {{T::Temperature, L"GPU Temperature", C, 61.0},
               {T::Clock, L"GPU Clock", L"MHz", 1485.0},
               {T::Usage, L"GPU Core Load", L"%", 54.0}}},
         }),
         {L"Intel Core i7-1260P", 88.0, 4690.0, 1.1, L"NVIDIA GeForce RTX 3050 Ti Laptop GPU",
          gpu(54, 61, 0, 1485000, false)}},
        {"laptop with an integrated and a discrete GPU, LibreHardwareMonitor",
         setOf({
             {L"Intel Core i7-1260P", L"/intelcpu/0",
              {{T::Temperature, L"CPU Package", C, 88.0},
               {T::Clock, L"P-Core #1", L"MHz", 4690.0},
               {T::Clock, L"E-Core #1", L"MHz", 3390.0},
               {T::Voltage, L"P-Core #1 VID", L"V", 1.1}}},
             {L"Intel(R) Iris(R) Xe Graphics", L"/gpu-intel-integrated/0",
              {{T::Usage, L"D3D 3D", L"%", 12.0},
               {T::Other, L"D3D Shared Memory Used", L"MB", 900.0}}},
             {L"NVIDIA GeForce RTX 3050 Ti Laptop GPU", L"/gpu-nvidia/0",
              {{T::Temperature, L"GPU Core", C, 61.0},
               {T::Clock, L"GPU Core", L"MHz", 1485.0},
               {T::Usage, L"GPU Core", L"%", 54.0},
               {T::Other, L"GPU Memory Used", L"MB", 1024.0},
               {T::Other, L"GPU Memory Total", L"MB", 4096.0}}},
         }),
         {L"Intel Core i7-1260P", 88.0, 4690.0, 1.1, L"NVIDIA GeForce RTX 3050 Ti Laptop GPU",
          gpu(54, 61, 25, 1485000)}},
    };
}

}  // namespace

// An ASSERT that fails leaves the whole test, so the machines after the failing one are not
// checked in that run; an EXPECT lets the loop go on.
TEST(SensorTable, TellsEachMachinesFiguresInBothNamings) {
    for (const Machine& m : machines()) {
        SCOPED_TRACE(m.what);
        ProcessorFigures cpu = processorFigures(m.set);
        // One processor can be spread over several HWiNFO devices. "CPU [#0]: AMD Ryzen 9 7950X"
        // and the same name with ": Enhanced" behind it must both come down to "AMD Ryzen 9
        // 7950X", without prefix or suffix.
        EXPECT_EQ(cpu.name, m.expected.cpuName);
        ASSERT_TRUE(cpu.hasTemperature);
        // The label decides, not the highest value. On the AMD machine Tctl/Tdie at 71.9 wins over
        // CCD1 at 74.0, and on the Intel desktop CPU Package at 79.0 wins over Core Max at 81.0.
        // The board chip's own "CPU" reading of 88.0 must not count, as it belongs to another
        // device.
        EXPECT_DOUBLE_EQ(cpu.temperature, m.expected.temperature);
        EXPECT_FALSE(cpu.fahrenheit);
        ASSERT_TRUE(cpu.hasClock);
        // The fastest core counts: 5701.5 rather than core 0's 5480.2, and the P-core's 5500.0
        // rather than the E-core's 4300.0. The effective clock of 5900.0 is higher still but must
        // be passed over, and so must the bus clock.
        EXPECT_DOUBLE_EQ(cpu.clockMhz, m.expected.clock);
        EXPECT_EQ(cpu.hasVoltage, m.expected.volts != 0.0);
        // A measured core voltage goes before a requested one: 1.290 from Vcore, not 1.342 from
        // the P-core VID. The laptops have no measured voltage, so there the VID of 1.1 is taken.
        // The SoC voltage is not a core voltage and is left aside.
        EXPECT_DOUBLE_EQ(cpu.volts, m.expected.volts);

        GpuFigures card = gpuFigures(m.set);
        ASSERT_TRUE(card.found);
        // Both laptop entries list the Intel graphics before the NVIDIA card, so taking the first
        // card found would fail here. HWiNFO's closing colon must be gone from the name too.
        EXPECT_EQ(card.name, m.expected.gpuName);
        // The percentage is cut, not rounded: 10240 of 24560 MB is 41.69 percent and 41 is
        // expected, the same as from HWiNFO's ready-made 41.3. The hot spot and memory junction
        // readings of 76.0 must not replace the card's 58.
        EXPECT_EQ(card.stats, m.expected.gpu);
    }
}

// Built-in graphics give way to a discrete card, but must still be reported when they are all
// there is. The single usage reading sets hasLoad and leaves the other flags false, so a caller
// can tell an absent figure from a zero.
TEST(SensorTable, OnlyAnIntegratedCardIsStillACard) {
    SensorSet set = setOf({{L"GPU [#0]: Intel UHD Graphics 770:", L"", {{T::Usage, L"GPU D3D Usage", L"%", 5.0}}}});
    GpuFigures card = gpuFigures(set);
    ASSERT_TRUE(card.found);
    EXPECT_EQ(card.name, L"Intel UHD Graphics 770");
    EXPECT_TRUE(card.stats.hasLoad);
    EXPECT_FALSE(card.stats.hasTemperature);
    EXPECT_FALSE(card.stats.hasClock);
    EXPECT_FALSE(card.stats.hasMemoryUsed);

    // No processor and no card: drives and boards alone give nothing.
    SensorSet others = setOf({{L"S.M.A.R.T.: Some SSD", L"", {{T::Temperature, L"Drive Temperature", C, 40.0}}},
                              {L"Nuvoton NCT6798D", L"/lpc/nct6798d/0", {{T::Temperature, L"CPU", C, 45.0}}}});
    // The board chip labels a reading "CPU", yet its device is no processor, so neither a
    // temperature nor a name may come from it.
    EXPECT_FALSE(processorFigures(others).hasTemperature);
    EXPECT_EQ(processorFigures(others).name, L"");
    EXPECT_FALSE(gpuFigures(others).found);
}

// Each figure is judged by itself: a row with one absurd value expects the other two to survive.
TEST(SensorTable, AbsurdFiguresAreMissingFigures) {
    // Comparisons with NaN are false, so a check of the form "too low or too high" would let it
    // through. The "not numbers" row holds the functions to a check that rejects it.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        double temperature, clock, volts;
        bool hasTemperature, hasClock, hasVoltage;
    };
    // The clock is in MHz, so 1e6 stands for a terahertz. The rows lie far outside plausible
    // values and do not pin down the exact limits.
    const Case cases[] = {
        {"sound", 60.0, 4000.0, 1.2, true, true, true},
        {"a processor at 6,000 degrees", 6000.0, 4000.0, 1.2, false, true, true},
        {"below absolute sense", -300.0, 4000.0, 1.2, false, true, true},
        {"a negative clock", 60.0, -4000.0, 1.2, true, false, true},
        {"a clock of a terahertz", 60.0, 1e6, 1.2, true, false, true},
        {"not numbers", nan, nan, nan, false, false, false},
        {"a hundred volts", 60.0, 4000.0, 100.0, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SensorSet set = setOf({{L"CPU [#0]: Test CPU", L"",
                                {{T::Temperature, L"CPU Package", C, c.temperature},
                                 {T::Clock, L"Core 0 Clock", L"MHz", c.clock},
                                 {T::Voltage, L"Vcore", L"V", c.volts}}}});
        ProcessorFigures cpu = processorFigures(set);
        EXPECT_EQ(cpu.hasTemperature, c.hasTemperature);
        EXPECT_EQ(cpu.hasClock, c.hasClock);
        EXPECT_EQ(cpu.hasVoltage, c.hasVoltage);
    }
    // An absurd best figure gives way to the next one named.
    SensorSet fallback = setOf({{L"CPU [#0]: Test CPU", L"",
                                 {{T::Temperature, L"CPU Package", C, 6000.0}, {T::Temperature, L"Core Max", C, 64.0}}}});
    // Core Max ranks below CPU Package, as the machines above show with 79.0 against 81.0. It is
    // used here because 6000.0 is thrown out before the ranking settles on a reading.
    EXPECT_DOUBLE_EQ(processorFigures(fallback).temperature, 64.0);
}

// The processor's value is passed on as read, with the fahrenheit flag set to tell its unit. The
// card's value is converted: (140 - 32) * 5 / 9 = 60.
TEST(SensorTable, FahrenheitAsTheProgramGivesItForTheProcessorAndCelsiusForTheCard) {
    const std::wstring F = L"\u00B0F";
    SensorSet set = setOf({{L"CPU [#0]: Test CPU", L"", {{T::Temperature, L"CPU Package", F, 161.6}}},
                           {L"GPU [#0]: Test GPU:", L"", {{T::Temperature, L"GPU Temperature", F, 140.0}}}});
    ProcessorFigures cpu = processorFigures(set);
    ASSERT_TRUE(cpu.hasTemperature);
    EXPECT_TRUE(cpu.fahrenheit);
    EXPECT_DOUBLE_EQ(cpu.temperature, 161.6);
    EXPECT_EQ(gpuFigures(set).stats.temperature, 60u);
    // 250 °F is 121 °C, a hot processor still; 400 °F is not one.
    set[0].value = 250.0;
    EXPECT_TRUE(processorFigures(set).hasTemperature);
    // 400 °F is about 204 °C, so the limit for a processor lies somewhere between 121 and 204 °C.
    set[0].value = 400.0;
    EXPECT_FALSE(processorFigures(set).hasTemperature);
}

// Decimals are cut to two places: 4012.3496 gives 4012.34, where rounding would give 4012.35. With
// a bus clock the multiplier follows, 4012.3496 / 100 = 40.12. Without a core clock the text is
// empty, which also relies on a new ProcessorFigures starting with hasClock false.
TEST(SensorTable, TheClockTextWithAndWithoutABusClock) {
    ProcessorFigures f;
    EXPECT_EQ(processorClockText(f), L"");
    f.hasClock = true;
    f.clockMhz = 4012.3496;
    EXPECT_EQ(processorClockText(f), L"4012.34MHz");
    f.hasBus = true;
    f.busMhz = 100.0;
    EXPECT_EQ(processorClockText(f), L"4012.34MHz (100.00 x 40.12)");
}

TEST(SensorTable, AProcessorWithOnlyItsCoresShowsTheHottest) {
    // The cooler core first, in each program's naming of the cores.
    struct Case {
        const char* what;
        Dev processor;
    };
    const Case cases[] = {
        {"HWiNFO", {L"CPU [#0]: Intel Core i5-3570K: DTS", L"", {{T::Temperature, L"Core #0", C, 60.0},
                                                                  {T::Temperature, L"Core #1", C, 72.0}}}},
        {"monitors", {L"Intel Core i5-3570K", L"/intelcpu/0", {{T::Temperature, L"CPU Core #1", C, 60.0},
                                                                {T::Temperature, L"CPU Core #2", C, 72.0}}}},
        {"P- and E-cores", {L"CPU [#0]: Intel Core i7-12700H: DTS", L"", {{T::Temperature, L"E-core 4", C, 60.0},
                                                                          {T::Temperature, L"P-core 0", C, 72.0}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProcessorFigures cpu = processorFigures(setOf({c.processor}));
        ASSERT_TRUE(cpu.hasTemperature);
        EXPECT_DOUBLE_EQ(cpu.temperature, 72.0);
    }
}

// For temperature, clock and voltage a zero counts as no reading. For load it is a real value,
// that of an idle card, so the flag must be set and the figure kept at 0.
TEST(SensorTable, AZeroFromAMonitorIsAMissingFigureButANoughtLoadIsALoad) {
    struct Case {
        const char* what;
        T type;
        const wchar_t* label;
    };
    const Case processor[] = {
        {"temperature", T::Temperature, L"CPU Package"},
        {"clock", T::Clock, L"Core 0 Clock"},
        {"voltage", T::Voltage, L"Vcore"},
    };
    for (const Case& c : processor) {
        SCOPED_TRACE(c.what);
        SensorSet set = setOf({{L"CPU [#0]: Test CPU", L"", {{c.type, c.label, L"", 0.0}}}});
        ProcessorFigures cpu = processorFigures(set);
        // The set holds a single zero reading, so all three flags must stay false whichever kind
        // it is.
        EXPECT_FALSE(cpu.hasTemperature || cpu.hasClock || cpu.hasVoltage);
    }
    SensorSet card = setOf({{L"NVIDIA GeForce GTX 1650", L"/gpu-nvidia/0",
                             {{T::Temperature, L"GPU Core", C, 0.0},
                              {T::Clock, L"GPU Core", L"MHz", 0.0},
                              {T::Usage, L"GPU Core", L"%", 0.0}}}});
    GpuFigures gpuCard = gpuFigures(card);
    EXPECT_FALSE(gpuCard.stats.hasTemperature);
    EXPECT_FALSE(gpuCard.stats.hasClock);
    ASSERT_TRUE(gpuCard.stats.hasLoad);
    EXPECT_EQ(gpuCard.stats.load, 0u);
}

// No single word settles it. "Graphics" ends both the built-in Arc's name and the A770's, "Vega"
// occurs in the built-in Vega 8 and in the RX Vega 64, and a closing M is found on the built-in
// 780M as well as on the RX 6800M. A change to the name rules should be tried against these near
// pairs.
TEST(SensorTable, TellsAProcessorsOwnGraphicsFromACardByName) {
    struct Case {
        const wchar_t* name;
        bool builtIn;
    };
    const Case cases[] = {
        {L"AMD Radeon 610M", true},
        {L"AMD Radeon(TM) 780M", true},
        {L"Radeon Vega 8 Graphics", true},
        {L"AMD Radeon(TM) Graphics", true},
        {L"AMD Radeon", true},  // HWiNFO's name of a Ryzen 7000's graphics
        {L"Intel(R) Arc(TM) Graphics", true},
        {L"Intel Arc 140V GPU", true},
        {L"Intel(R) UHD Graphics 770", true},
        {L"Intel(R) Iris(R) Xe Graphics", true},
        {L"Intel(R) Arc(TM) A770 Graphics", false},
        {L"Intel Arc B580", false},
        {L"AMD Radeon RX 7800 XT", false},
        {L"AMD Radeon RX Vega 64", false},
        {L"AMD Radeon RX 6800M", false},
        {L"Radeon RX 580 Series", false},
        {L"NVIDIA GeForce RTX 4090", false},
    };
    // The wide name is turned into narrow text first, as a gtest message is a narrow stream and
    // cannot print a wstring directly.
    for (const Case& c : cases)
        EXPECT_EQ(isIntegratedGraphics(c.name), c.builtIn) << testing::PrintToString(std::wstring(c.name));
}

// The three candidates are ranked: a discrete card, then a built-in card with a device of its own,
// then graphics readings listed under the processor. The best one stands last in the set and is
// removed step by step to bring out the next.
TEST(SensorTable, ADiscreteCardBeforeBuiltInGraphicsWhateverTheirOrder) {
    SensorSet set = setOf({
        {L"iGPU [#0]: AMD Radeon 610M", L"", {{T::Usage, L"GPU Utilization", L"%", 3.0}}},
        {L"CPU [#0]: Intel Core i7-1165G7: Enhanced", L"",
         {{T::Temperature, L"CPU Package", C, 61.0}, {T::Usage, L"GPU D3D Usage", L"%", 9.0}}},
        {L"dGPU [#1]: AMD Radeon RX 7800 XT: ASUS TUF RX 7800 XT GAMING OC", L"",
         {{T::Usage, L"GPU Utilization", L"%", 97.0}}},
    });
    GpuFigures card = gpuFigures(set);
    // Both the "dGPU [#1]: " in front and the board maker's text after the model must be cut away.
    EXPECT_EQ(card.name, L"AMD Radeon RX 7800 XT");
    EXPECT_EQ(card.stats.load, 97u);
    // Without it, the named built-in card before the processor's unnamed one.
    set.pop_back();
    EXPECT_EQ(gpuFigures(set).name, L"AMD Radeon 610M");
    // The iGPU has a single reading, so erasing one row removes the whole device. What remains are
    // the processor's two rows.
    set.erase(set.begin());
    // The D3D usage row carries the processor's name and no name of a card, so a fixed text stands
    // in for it.
    EXPECT_EQ(gpuFigures(set).name, L"Integrated graphics");
    EXPECT_EQ(gpuFigures(set).stats.load, 9u);
    // The processor's figures stay the processor's.
    EXPECT_EQ(processorFigures(set).name, L"Intel Core i7-1165G7");
    EXPECT_DOUBLE_EQ(processorFigures(set).temperature, 61.0);
}

// A reading in MB becomes a percentage only with the adapter's memory size, so the sensor's device
// must first be matched to an adapter by name. Marks such as (R) and a doubled vendor name must
// not prevent the match.
TEST(SensorTable, TheAdapterIsFoundByNameWhateverItsMarks) {
    // The 64-bit type is needed, since 16384 * MB is 2^34 and does not fit into 32 bits.
    constexpr uint64_t MB = 1024 * 1024;
    // The first size is held against dedicated memory and the second against dynamic memory: 3072
    // of 6144 MB is 50 percent, and 4096 of 16384 MB is 25.
    const std::vector<DisplayAdapter> adapters{
        {L"Intel(R) UHD Graphics 770", 128 * MB, 16384 * MB},
        {L"NVIDIA GeForce GTX 1060 with Max-Q Design", 6144 * MB, 8192 * MB},
    };
    struct Case {
        const wchar_t* device;
        const wchar_t* label;
        double used;
        bool hasMemory;
        uint32_t percent;
    };
    // The last two rows expect no figure at all: one card has no adapter to take a size from, and
    // the other reports 7000 MB in use of 6144, which would come to more than 100 percent.
    const Case cases[] = {
        // OpenHardwareMonitor's name holds the vendor twice.
        {L"GPU [#0]: NVIDIA NVIDIA GeForce GTX 1060 with Max-Q Design:", L"GPU D3D Memory Dedicated", 3072.0, true, 50},
        {L"GPU [#0]: Intel UHD Graphics 770:", L"GPU D3D Memory Dynamic", 4096.0, true, 25},
        {L"GPU [#0]: AMD Radeon RX 6600:", L"GPU D3D Memory Dedicated", 3072.0, false, 0},  // no such adapter
        {L"GPU [#0]: NVIDIA GeForce GTX 1060 with Max-Q Design:", L"GPU D3D Memory Dedicated", 7000.0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.device)));
        SensorSet set = setOf({{c.device, L"", {{T::Other, c.label, L"MB", c.used}}}});
        GpuFigures card = gpuFigures(set, adapters);
        EXPECT_EQ(card.stats.hasMemoryUsed, c.hasMemory);
        EXPECT_EQ(card.stats.memoryUsed, c.percent);
    }
}
