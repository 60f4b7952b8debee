#pragma once
// Plays HWiNFO: lays out sensors and readings as its shared memory does and
// publishes them in its named mapping, under its named mutex, for as long
// as the object lives. The layout alone (bytes) serves the parser's tests.

#include "HwInfo.h"
#include "ScopedWin.h"

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace hwinfostandin {

// HWiNFO's reading types.
enum Type : uint32_t { None = 0, Temp, Volt, Fan, Current, Power, Clock, Usage, Other };

struct Reading {
    Type type;
    std::string label;  // ANSI
    std::string unit;   // ANSI: "\xB0" "C" is the degree sign in the Western code page
    double value;
};

struct Sensor {
    std::string name;
    std::vector<Reading> readings;
};

struct Layout {
    size_t sensorBytes = hwinfo::newestSensorBytes;
    size_t readingBytes = hwinfo::newestReadingBytes;
    uint32_t signature = hwinfo::activeSignature;
    size_t gap = 0;  // between the header and the sensors
};

inline void put32(std::vector<unsigned char>& bytes, size_t at, uint32_t value) {
    std::memcpy(bytes.data() + at, &value, sizeof value);
}
inline uint32_t get32(const std::vector<unsigned char>& bytes, size_t at) {
    uint32_t value;
    std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
}

inline void putText(std::vector<unsigned char>& bytes, size_t at, size_t field, const std::string& text) {
    std::memcpy(bytes.data() + at, text.data(), text.size() < field ? text.size() : field);
}

// The shared memory's bytes for these sensors. Where the layout has them,
// the UTF-8 unit is written too (the degree sign as two bytes).
inline std::vector<unsigned char> build(const std::vector<Sensor>& sensors, const Layout& layout = {}) {
    size_t readingCount = 0;
    for (const Sensor& s : sensors) readingCount += s.readings.size();
    const size_t sensorAt = hwinfo::headerBytes + layout.gap;
    const size_t readingAt = sensorAt + sensors.size() * layout.sensorBytes;
    std::vector<unsigned char> bytes(readingAt + readingCount * layout.readingBytes, 0);
    put32(bytes, hwinfo::signatureAt, layout.signature);
    put32(bytes, hwinfo::versionAt, layout.readingBytes >= hwinfo::newestReadingBytes ? 2 : 1);
    put32(bytes, hwinfo::revisionAt, 1);
    put32(bytes, hwinfo::sensorOffsetAt, static_cast<uint32_t>(sensorAt));
    put32(bytes, hwinfo::sensorSizeAt, static_cast<uint32_t>(layout.sensorBytes));
    put32(bytes, hwinfo::sensorCountAt, static_cast<uint32_t>(sensors.size()));
    put32(bytes, hwinfo::readingOffsetAt, static_cast<uint32_t>(readingAt));
    put32(bytes, hwinfo::readingSizeAt, static_cast<uint32_t>(layout.readingBytes));
    put32(bytes, hwinfo::readingCountAt, static_cast<uint32_t>(readingCount));
    size_t r = 0;
    for (size_t i = 0; i < sensors.size(); ++i) {
        size_t at = sensorAt + i * layout.sensorBytes;
        put32(bytes, at, 0xF0000000u + static_cast<uint32_t>(i));
        putText(bytes, at + hwinfo::sensorNameAt, hwinfo::stringBytes - 1, sensors[i].name);
        putText(bytes, at + hwinfo::sensorNameAt + hwinfo::stringBytes, hwinfo::stringBytes - 1, sensors[i].name);
        for (const Reading& reading : sensors[i].readings) {
            size_t e = readingAt + r++ * layout.readingBytes;
            put32(bytes, e + hwinfo::readingTypeAt, reading.type);
            put32(bytes, e + hwinfo::readingSensorAt, static_cast<uint32_t>(i));
            put32(bytes, e + 8, static_cast<uint32_t>(r));
            putText(bytes, e + hwinfo::readingLabelAt, hwinfo::stringBytes - 1, reading.label);
            putText(bytes, e + hwinfo::readingLabelAt + hwinfo::stringBytes, hwinfo::stringBytes - 1, reading.label);
            putText(bytes, e + hwinfo::readingUnitAt, hwinfo::unitBytes - 1, reading.unit);
            for (int k = 0; k < 4; ++k) std::memcpy(bytes.data() + e + hwinfo::readingValueAt + 8 * k, &reading.value, 8);
            if (layout.readingBytes >= hwinfo::newestReadingBytes) {
                std::string utf;
                for (unsigned char c : reading.unit) {
                    if (c < 0x80) {
                        utf += static_cast<char>(c);
                    } else {
                        utf += static_cast<char>(0xC0 | (c >> 6));
                        utf += static_cast<char>(0x80 | (c & 0x3F));
                    }
                }
                putText(bytes, e + hwinfo::readingUtfUnitAt, hwinfo::unitBytes - 1, utf);
            }
        }
    }
    return bytes;
}

// Publishes in HWiNFO's mapping of mappingBytes (large enough for any table here).
class Publisher {
public:
    explicit Publisher(size_t mappingBytes = 256 * 1024, bool withMutex = true) : size(mappingBytes) {
        if (withMutex) mutex.reset(CreateMutexW(nullptr, FALSE, HwInfoProgram::mutexName));
        mapping.reset(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                         static_cast<DWORD>(mappingBytes), HwInfoProgram::mappingName));
        fresh = mapping && GetLastError() != ERROR_ALREADY_EXISTS;
    }

    bool ok() const { return fresh; }

    // Writes the bytes (as many as fit) under the mutex, and zeroes the rest.
    void publish(const std::vector<unsigned char>& bytes) {
        Tiravo::UniqueView view(MapViewOfFile(mapping.get(), FILE_MAP_WRITE, 0, 0, size));
        if (!view) return;
        if (mutex) WaitForSingleObject(mutex.get(), 1000);
        size_t n = bytes.size() < size ? bytes.size() : size;
        std::memcpy(view.get(), bytes.data(), n);
        std::memset(static_cast<unsigned char*>(view.get()) + n, 0, size - n);
        if (mutex) ReleaseMutex(mutex.get());
    }
    void publish(const std::vector<Sensor>& sensors, const Layout& layout = {}) { publish(build(sensors, layout)); }

    void remove() {
        mapping.reset();
        mutex.reset();
    }

    HANDLE mutexHandle() const { return mutex.get(); }

private:
    Tiravo::UniqueHandle mutex;
    Tiravo::UniqueHandle mapping;
    size_t size = 0;
    bool fresh = false;
};

// Sensor sets of real-looking machines, as HWiNFO names them.
inline const std::string degreesC = "\xB0" "C";

inline std::vector<Sensor> amdDesktopWithIntelCard(double cpuTemperature = 52.4, double driveTemperature = 61.0) {
    return {
        {"System: ASUS ROG STRIX B550-F GAMING", {{Other, "Virtual Memory Committed", "MB", 11234}}},
        {"CPU [#0]: AMD Ryzen 7 5800X",
         {{Clock, "Core 0 Clock (perf #1)", "MHz", 4449.6},
          {Clock, "Core 1 Clock (perf #2)", "MHz", 4649.2},
          {Clock, "Core 0 T0 Effective Clock", "MHz", 4812.0},
          {Clock, "Bus Clock", "MHz", 99.99},
          {Usage, "Total CPU Usage", "%", 12.5}}},
        {"CPU [#0]: AMD Ryzen 7 5800X: Enhanced",
         {{Temp, "CPU (Tctl/Tdie)", degreesC, cpuTemperature},
          {Temp, "CPU Die (average)", degreesC, cpuTemperature - 2.0},
          {Temp, "CCD1 (Tdie)", degreesC, cpuTemperature + 3.0},
          {Volt, "CPU Core Voltage (SVI2 TFN)", "V", 1.3125},
          {Volt, "SoC Voltage (SVI2 TFN)", "V", 1.1},
          {Power, "CPU Package Power", "W", 61.3}}},
        {"ASUS ROG STRIX B550-F GAMING (Nuvoton NCT6798D)",
         {{Temp, "Motherboard", degreesC, 38.0}, {Temp, "CPU", degreesC, 95.0}, {Fan, "CPU", "RPM", 1180}}},
        {"S.M.A.R.T.: Samsung SSD 980 PRO 1TB (S5GXNF0R123456)",
         {{Temp, "Drive Temperature", degreesC, driveTemperature}, {Other, "Drive Remaining Life", "%", 99}}},
        {"GPU [#0]: Intel Arc A770:",
         {{Temp, "GPU Temperature", degreesC, 48.0},
          {Clock, "GPU Clock", "MHz", 2400.0},
          {Usage, "GPU Utilization", "%", 37.0},
          {Usage, "GPU Memory Usage", "%", 25.6},
          {Other, "GPU Memory Allocated", "MB", 4194}}},
    };
}

// The same desktop with an NVIDIA card as well, which HWiNFO lists first, as
// it does for a card in the first slot: "GPU [#0]" the NVIDIA card, "GPU [#1]"
// the Intel card. Its figures differ from the NVAPI stand-in's, so a test can
// tell whose each one is.
inline std::vector<Sensor> amdDesktopWithNvidiaAndIntelCards() {
    std::vector<Sensor> sensors = amdDesktopWithIntelCard();
    sensors.back().name = "GPU [#1]: Intel Arc A770:";
    sensors.insert(sensors.end() - 1, {"GPU [#0]: NVIDIA GeForce RTX 3070:",
                                       {{Temp, "GPU Temperature", degreesC, 66.0},
                                        {Clock, "GPU Clock", "MHz", 1545.0},
                                        {Usage, "GPU Core Load", "%", 40.0},
                                        {Usage, "GPU Memory Usage", "%", 26.0},
                                        {Other, "GPU Memory Allocated", "MB", 2130}}});
    return sensors;
}

}  // namespace hwinfostandin
