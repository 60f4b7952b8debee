#pragma once
// A WMI provider of our own behind the WmiQuery seam: namespaces with tables
// of Hardware and Sensor rows as LibreHardwareMonitor publishes them, a
// status or a delay per namespace, and a record of every query.

#include "Clock.h"
#include "Wmi.h"

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

using WmiObject = std::map<std::wstring, WmiValue>;

struct WmiNamespace {
    WmiStatus status = WmiStatus::Ok;  // what every query answers, unless Ok
    int delayMs = 0;                   // each query takes this long on the test's clock
    std::vector<WmiObject> hardware;
    std::vector<WmiObject> sensors;
};

class FakeWmi : public WmiQuery {
public:
    struct Call {
        std::wstring nameSpace;
        std::wstring className;
        int timeoutMs;
    };

    WmiStatus select(const std::wstring& nameSpace, const std::wstring& className,
                     const std::vector<std::wstring>& properties, std::vector<WmiRow>& rows,
                     int timeoutMs) override {
        rows.clear();
        calls.push_back({nameSpace, className, timeoutMs});
        auto found = namespaces.find(nameSpace);
        if (found == namespaces.end()) return WmiStatus::NoNamespace;
        const WmiNamespace& ns = found->second;
        if (ns.delayMs > 0) {
            // A slow provider runs into the time limit as the real one does.
            if (ns.delayMs > timeoutMs) {
                Tiravo::clock().sleepMs(timeoutMs);
                return WmiStatus::TimedOut;
            }
            Tiravo::clock().sleepMs(ns.delayMs);
        }
        if (ns.status != WmiStatus::Ok) return ns.status;
        const std::vector<WmiObject>* table = className == L"Hardware" ? &ns.hardware
                                              : className == L"Sensor" ? &ns.sensors
                                                                       : nullptr;
        if (!table) return WmiStatus::NoNamespace;
        for (const auto& object : *table) {
            WmiRow row;
            for (const auto& property : properties) {
                auto value = object.find(property);
                row.push_back(value == object.end() ? WmiValue{} : value->second);
            }
            rows.push_back(std::move(row));
        }
        return WmiStatus::Ok;
    }

    int queriesOf(const std::wstring& nameSpace, const std::wstring& className) const {
        int n = 0;
        for (const auto& call : calls) n += call.nameSpace == nameSpace && call.className == className;
        return n;
    }

    std::map<std::wstring, WmiNamespace> namespaces;
    std::vector<Call> calls;
};

namespace wmirows {

inline WmiObject hardware(const std::wstring& identifier, const std::wstring& name, const std::wstring& type) {
    return {{L"Identifier", WmiValue::ofText(identifier)},
            {L"Name", WmiValue::ofText(name)},
            {L"HardwareType", WmiValue::ofText(type)}};
}

inline WmiObject sensor(const std::wstring& name, const std::wstring& parent, const std::wstring& type,
                        double value) {
    return {{L"Name", WmiValue::ofText(name)},
            {L"Identifier", WmiValue::ofText(parent + L"/" + type + L"/" + name)},
            {L"Parent", WmiValue::ofText(parent)},
            {L"SensorType", WmiValue::ofText(type)},
            // The providers publish single precision.
            {L"Value", WmiValue::ofNumber(static_cast<float>(value))}};
}

// A Ryzen desktop with a Radeon card, a board's Super I/O chip and an NVMe
// drive that runs hotter than the processor.
inline WmiNamespace amdDesktop() {
    WmiNamespace ns;
    ns.hardware = {
        hardware(L"/motherboard", L"ASUS ROG STRIX B550-F GAMING", L"Motherboard"),
        hardware(L"/lpc/nct6798d", L"Nuvoton NCT6798D", L"SuperIO"),
        hardware(L"/amdcpu/0", L"AMD Ryzen 7 5800X", L"Cpu"),
        hardware(L"/ram", L"Generic Memory", L"Memory"),
        hardware(L"/gpu-amd/0", L"AMD Radeon RX 6800 XT", L"GpuAmd"),
        hardware(L"/nvme/0", L"Samsung SSD 980 PRO 1TB", L"Storage"),
    };
    const std::wstring cpu = L"/amdcpu/0";
    ns.sensors = {
        sensor(L"CPU Core", L"/lpc/nct6798d", L"Voltage", 1.352),
        sensor(L"CPU", L"/lpc/nct6798d", L"Temperature", 55.5),
        sensor(L"Motherboard", L"/lpc/nct6798d", L"Temperature", 34.0),
        sensor(L"Fan #1", L"/lpc/nct6798d", L"Fan", 1021),
        sensor(L"Fan #2", L"/lpc/nct6798d", L"Control", 42.7),
        sensor(L"Core #1 VID", cpu, L"Voltage", 1.40625),
        sensor(L"Core (SVI2 TFN)", cpu, L"Voltage", 1.356),
        sensor(L"SoC (SVI2 TFN)", cpu, L"Voltage", 1.1),
        sensor(L"Core (SVI2 TFN)", cpu, L"Current", 41.3),
        sensor(L"Package", cpu, L"Power", 76.2),
        sensor(L"Core #1 (SMU)", cpu, L"Power", 7.9),
        sensor(L"Bus Speed", cpu, L"Clock", 100.0),
        sensor(L"Core #1", cpu, L"Clock", 4649.6),
        sensor(L"Core #2", cpu, L"Clock", 4624.5),
        sensor(L"Core (Tctl/Tdie)", cpu, L"Temperature", 61.375),
        sensor(L"CCD1 (Tdie)", cpu, L"Temperature", 58.0),
        sensor(L"CPU Total", cpu, L"Load", 23.4),
        sensor(L"CPU Core #1 Thread #1", cpu, L"Load", 80.2),
        sensor(L"Memory", L"/ram", L"Load", 42.7),
        sensor(L"Memory Used", L"/ram", L"Data", 13.6),
        sensor(L"GPU Core", L"/gpu-amd/0", L"Temperature", 52.0),
        sensor(L"GPU Hot Spot", L"/gpu-amd/0", L"Temperature", 66.0),
        sensor(L"GPU Core", L"/gpu-amd/0", L"Clock", 2250.0),
        sensor(L"GPU Core", L"/gpu-amd/0", L"Load", 37.0),
        sensor(L"GPU Memory Used", L"/gpu-amd/0", L"SmallData", 3120),
        sensor(L"GPU Memory Total", L"/gpu-amd/0", L"SmallData", 16368),
        sensor(L"GPU Package", L"/gpu-amd/0", L"Power", 210.0),
        sensor(L"Composite Temperature", L"/nvme/0", L"Temperature", 71.0),
        sensor(L"Used Space", L"/nvme/0", L"Load", 61.2),
        sensor(L"Data Read", L"/nvme/0", L"Data", 12345),
        sensor(L"Read Rate", L"/nvme/0", L"Throughput", 1.25e6),
    };
    return ns;
}

// An Alder Lake desktop (eight P-cores, four E-cores) with a GeForce card.
inline WmiNamespace intelDesktop() {
    WmiNamespace ns;
    ns.hardware = {
        hardware(L"/motherboard", L"MSI PRO Z690-A (MS-7D25)", L"Motherboard"),
        hardware(L"/lpc/nct6687d", L"Nuvoton NCT6687D", L"SuperIO"),
        hardware(L"/intelcpu/0", L"12th Gen Intel Core i7-12700K", L"Cpu"),
        hardware(L"/gpu-nvidia/0", L"NVIDIA GeForce RTX 3070", L"GpuNvidia"),
        hardware(L"/nvme/1", L"WD_BLACK SN850X 2000GB", L"Storage"),
    };
    const std::wstring cpu = L"/intelcpu/0";
    ns.sensors = {
        sensor(L"CPU", L"/lpc/nct6687d", L"Temperature", 66.0),
        sensor(L"System", L"/lpc/nct6687d", L"Temperature", 36.0),
        sensor(L"CPU Core", cpu, L"Voltage", 1.281),
        sensor(L"P-Core #1", cpu, L"Voltage", 1.302),
        sensor(L"E-Core #1", cpu, L"Voltage", 1.174),
        sensor(L"CPU Package", cpu, L"Power", 125.4),
        sensor(L"CPU Cores", cpu, L"Power", 110.1),
        sensor(L"Bus Speed", cpu, L"Clock", 99.77),
        sensor(L"P-Core #1", cpu, L"Clock", 4888.0),
        sensor(L"P-Core #8", cpu, L"Clock", 4688.0),
        sensor(L"E-Core #1", cpu, L"Clock", 3790.0),
        sensor(L"E-Core #4", cpu, L"Clock", 3790.0),
        sensor(L"CPU Package", cpu, L"Temperature", 68.0),
        sensor(L"P-Core #1", cpu, L"Temperature", 66.0),
        sensor(L"P-Core #8", cpu, L"Temperature", 71.0),
        sensor(L"E-Core #1", cpu, L"Temperature", 55.0),
        sensor(L"E-Core #4", cpu, L"Temperature", 57.0),
        sensor(L"Core Max", cpu, L"Temperature", 71.0),
        sensor(L"Core Average", cpu, L"Temperature", 62.0),
        sensor(L"CPU Total", cpu, L"Load", 18.2),
        sensor(L"CPU Core Max", cpu, L"Load", 65.0),
        sensor(L"P-Core #1 Thread #1", cpu, L"Load", 65.0),
        sensor(L"GPU Core", L"/gpu-nvidia/0", L"Temperature", 58.0),
        sensor(L"GPU Hot Spot", L"/gpu-nvidia/0", L"Temperature", 70.1),
        sensor(L"GPU Core", L"/gpu-nvidia/0", L"Clock", 1905.0),
        sensor(L"GPU Memory", L"/gpu-nvidia/0", L"Clock", 7000.5),
        sensor(L"GPU Core", L"/gpu-nvidia/0", L"Load", 45.0),
        sensor(L"D3D 3D", L"/gpu-nvidia/0", L"Load", 44.0),
        sensor(L"GPU Memory Used", L"/gpu-nvidia/0", L"SmallData", 4100),
        sensor(L"GPU Memory Total", L"/gpu-nvidia/0", L"SmallData", 8192),
        sensor(L"GPU Fan 1", L"/gpu-nvidia/0", L"Fan", 1600),
        sensor(L"GPU Package", L"/gpu-nvidia/0", L"Power", 180.3),
        sensor(L"Temperature", L"/nvme/1", L"Temperature", 49.0),
    };
    return ns;
}

// An Alder Lake laptop with Iris Xe graphics beside a GeForce laptop GPU,
// and its battery.
inline WmiNamespace hybridLaptop() {
    WmiNamespace ns;
    ns.hardware = {
        hardware(L"/intelcpu/0", L"12th Gen Intel Core i7-12700H", L"Cpu"),
        hardware(L"/gpu-intel-integrated/0", L"Intel(R) Iris(R) Xe Graphics", L"GpuIntel"),
        hardware(L"/gpu-nvidia/0", L"NVIDIA GeForce RTX 3060 Laptop GPU", L"GpuNvidia"),
        hardware(L"/battery/0", L"Primary Battery", L"Battery"),
    };
    const std::wstring cpu = L"/intelcpu/0";
    ns.sensors = {
        sensor(L"CPU Package", cpu, L"Temperature", 83.0),
        sensor(L"P-Core #1", cpu, L"Temperature", 80.0),
        sensor(L"E-Core #1", cpu, L"Temperature", 72.0),
        sensor(L"P-Core #1", cpu, L"Clock", 4190.2),
        sensor(L"E-Core #1", cpu, L"Clock", 3092.4),
        sensor(L"CPU Core", cpu, L"Voltage", 1.115),
        sensor(L"CPU Package", cpu, L"Power", 45.0),
        sensor(L"CPU Total", cpu, L"Load", 31.0),
        sensor(L"GPU Power", L"/gpu-intel-integrated/0", L"Power", 2.4),
        sensor(L"D3D 3D", L"/gpu-intel-integrated/0", L"Load", 12.0),
        sensor(L"D3D Shared Memory Used", L"/gpu-intel-integrated/0", L"SmallData", 611),
        sensor(L"GPU Core", L"/gpu-nvidia/0", L"Temperature", 64.0),
        sensor(L"GPU Core", L"/gpu-nvidia/0", L"Clock", 1425.0),
        sensor(L"GPU Core", L"/gpu-nvidia/0", L"Load", 73.0),
        sensor(L"GPU Memory Used", L"/gpu-nvidia/0", L"SmallData", 2300),
        sensor(L"GPU Memory Total", L"/gpu-nvidia/0", L"SmallData", 6144),
        sensor(L"Charge Level", L"/battery/0", L"Level", 87.0),
        sensor(L"Voltage", L"/battery/0", L"Voltage", 16.8),
        sensor(L"Discharge Current", L"/battery/0", L"Current", 1.9),
        sensor(L"Remaining Capacity", L"/battery/0", L"Energy", 62000),
        sensor(L"Remaining Time", L"/battery/0", L"TimeSpan", 7260),
    };
    return ns;
}

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

// Rows no reading may come from, each broken in one way, and two odd ones
// that still give readings.
inline std::vector<WmiObject> hostileSensors(const std::wstring& parent) {
    std::vector<WmiObject> rows;
    auto broken = [&](const std::wstring& property, WmiValue value) {
        WmiObject row = sensor(L"Hostile " + property, parent, L"Temperature", 50.0);
        if (value.kind == WmiValue::Kind::Missing)
            row.erase(property);
        else
            row[property] = std::move(value);
        rows.push_back(std::move(row));
    };
    broken(L"Value", WmiValue::ofNumber(notANumber));
    broken(L"Value", WmiValue::ofNumber(infinity));
    broken(L"Value", WmiValue::ofNumber(-infinity));
    broken(L"Value", WmiValue::ofText(L"45"));
    broken(L"Value", WmiValue::unusable());
    broken(L"Value", {});
    broken(L"Name", WmiValue::ofText(L""));
    broken(L"Name", WmiValue::ofNumber(7));
    broken(L"Name", {});
    broken(L"SensorType", WmiValue::ofText(L""));
    broken(L"SensorType", {});
    broken(L"Parent", WmiValue::ofText(L""));
    broken(L"Parent", WmiValue::unusable());
    broken(L"Parent", {});
    // Kept: a type we do not know, and a parent no Hardware row names.
    rows.push_back(sensor(L"Odd Type", parent, L"Wobble", 3.0));
    rows.push_back(sensor(L"Orphan", L"/nowhere/0", L"Temperature", 40.0));
    return rows;
}

}  // namespace wmirows
