#pragma once
// Sensor trees in the format of LibreHardwareMonitor's /data.json, made up
// for the tests' web server: values as a German machine prints them
// ("61,4 °C", "7.624,0 MB"), RawValue beside Value as 0.9.6 gives them.

#include <cstdio>
#include <string>
#include <vector>

namespace webtrees {

struct Sensor {
    const char* kind;  // SensorId's part: "temperature"
    const char* type;  // Type: "Temperature"
    std::string text;
    std::string value;  // as printed
};

struct Hardware {
    const char* id;  // "/amdcpu/0"
    const char* name;
    const char* image;
    std::vector<Sensor> sensors;
};

// "61,4 °C" from 61.4: one decimal, a comma, and a point between thousands.
inline std::string german(double value, const char* unit) {
    char plain[64];
    std::snprintf(plain, sizeof plain, "%.1f", value);
    std::string text = plain;
    size_t dot = text.find('.');
    std::string whole = text.substr(0, dot), fraction = text.substr(dot + 1);
    std::string grouped;
    for (size_t i = 0; i < whole.size(); ++i) {
        if (i && (whole.size() - i) % 3 == 0 && whole[i - 1] != '-') grouped += '.';
        grouped += whole[i];
    }
    return grouped + "," + fraction + " " + unit;
}

inline std::string quoted(const std::string& text) { return "\"" + text + "\""; }

inline std::string tree(const std::vector<Hardware>& machine) {
    int id = 0;
    std::string out = "{\"id\": 0, \"Text\": \"Sensor\", \"Min\": \"Min\", \"Value\": \"Value\", \"Max\": "
                      "\"Max\", \"ImageURL\": \"\", \"Children\": [{\"id\": 1, \"Text\": \"DESKTOP-4711\", "
                      "\"Min\": \"\", \"Value\": \"\", \"Max\": \"\", \"ImageURL\": \"images_icon/computer.png\", "
                      "\"Children\": [";
    id = 2;
    for (size_t h = 0; h < machine.size(); ++h) {
        const Hardware& hardware = machine[h];
        if (h) out += ", ";
        out += "{\"id\": " + std::to_string(id++) + ", \"Text\": " + quoted(hardware.name) +
               ", \"Min\": \"\", \"Value\": \"\", \"Max\": \"\", \"ImageURL\": " + quoted(hardware.image) +
               ", \"HardwareId\": " + quoted(hardware.id) + ", \"Children\": [";
        // One node per kind, in the order the kinds first come.
        std::vector<std::string> kinds;
        for (const Sensor& s : hardware.sensors) {
            bool seen = false;
            for (const auto& k : kinds) seen = seen || k == s.type;
            if (!seen) kinds.push_back(s.type);
        }
        for (size_t k = 0; k < kinds.size(); ++k) {
            if (k) out += ", ";
            out += "{\"id\": " + std::to_string(id++) + ", \"Text\": " + quoted(kinds[k] + "s") +
                   ", \"Min\": \"\", \"Value\": \"\", \"Max\": \"\", \"ImageURL\": \"images_icon/" + kinds[k] +
                   ".png\", \"Children\": [";
            int index = 0;
            bool first = true;
            for (const Sensor& s : hardware.sensors) {
                if (kinds[k] != s.type) continue;
                if (!first) out += ", ";
                first = false;
                out += "{\"id\": " + std::to_string(id++) + ", \"Text\": " + quoted(s.text) +
                       ", \"Min\": " + quoted(s.value) + ", \"Value\": " + quoted(s.value) +
                       ", \"Max\": " + quoted(s.value) + ", \"SensorId\": " +
                       quoted(std::string(hardware.id) + "/" + s.kind + "/" + std::to_string(index++)) +
                       ", \"Type\": " + quoted(s.type) + ", \"RawMin\": " + quoted(s.value) +
                       ", \"RawValue\": " + quoted(s.value) + ", \"RawMax\": " + quoted(s.value) +
                       ", \"ImageURL\": \"images/transparent.png\", \"Children\": []}";
            }
            out += "]}";
        }
        out += "]}";
    }
    return out + "]}]}";
}

// An AMD desktop with an RX 7800 XT: the processor at cpuTemperature, the
// card's memory at usedMb of 16,368 MB.
inline std::vector<Hardware> amdDesktop(double cpuTemperature = 61.4, double usedMb = 7624.0) {
    return {
        {"/motherboard", "ASUS ROG STRIX B650E-F GAMING WIFI", "images_icon/mainboard.png", {}},
        {"/amdcpu/0",
         "AMD Ryzen 7 7800X3D",
         "images_icon/cpu.png",
         {{"voltage", "Voltage", "Core (SVI3 TFN)", german(1.1, "V")},
          {"clock", "Clock", "Bus Speed", german(100.0, "MHz")},
          {"clock", "Clock", "Core #1", german(4824.9, "MHz")},
          {"clock", "Clock", "Core #2", german(4750.2, "MHz")},
          {"temperature", "Temperature", "Core (Tctl/Tdie)", german(cpuTemperature, "\u00B0C")},
          {"temperature", "Temperature", "CCD1 (Tdie)", german(cpuTemperature - 3.0, "\u00B0C")},
          {"load", "Load", "CPU Total", german(12.5, "%")},
          {"power", "Power", "Package", "-"}}},
        {"/ram", "Generic Memory", "images_icon/ram.png", {{"load", "Load", "Memory", german(41.0, "%")}}},
        {"/gpu-amd/0",
         "AMD Radeon RX 7800 XT",
         "images_icon/ati.png",
         {{"temperature", "Temperature", "GPU Core", german(52.0, "\u00B0C")},
          {"clock", "Clock", "GPU Core", german(2124.0, "MHz")},
          {"clock", "Clock", "GPU Memory", german(2425.0, "MHz")},
          {"load", "Load", "GPU Core", german(35.0, "%")},
          {"smalldata", "SmallData", "GPU Memory Used", german(usedMb, "MB")},
          {"smalldata", "SmallData", "GPU Memory Total", german(16368.0, "MB")},
          {"fan", "Fan", "GPU Fan", ""}}},
        {"/nvme/0", "Samsung SSD 990 PRO 2TB", "images_icon/nvme.png",
         {{"temperature", "Temperature", "Temperature", german(44.0, "\u00B0C")}}},
    };
}

// A tree of a real machine's size (about 350 sensors: many cores, a board
// with its chip, drives), for the benchmark.
inline std::vector<Hardware> realSize(double cpuTemperature = 61.4) {
    std::vector<Hardware> machine = amdDesktop(cpuTemperature);
    Hardware& cpu = machine[1];
    for (int core = 3; core <= 32; ++core) {
        std::string name = "Core #" + std::to_string(core);
        cpu.sensors.push_back({"clock", "Clock", name, german(4700.0 + core, "MHz")});
        cpu.sensors.push_back({"load", "Load", name, german(core * 1.5, "%")});
        cpu.sensors.push_back({"voltage", "Voltage", name, german(1.05, "V")});
        cpu.sensors.push_back({"power", "Power", name, german(3.2, "W")});
    }
    Hardware board{"/lpc/nct6799d/0", "Nuvoton NCT6799D", "images_icon/chip.png", {}};
    for (int i = 0; i < 120; ++i) {
        const char* kinds[][2] = {{"voltage", "Voltage"}, {"temperature", "Temperature"}, {"fan", "Fan"},
                                  {"control", "Control"}};
        auto* kind = kinds[i % 4];
        board.sensors.push_back({kind[0], kind[1], "Sensor #" + std::to_string(i), german(10.0 + i, "V")});
    }
    machine.push_back(board);
    return machine;
}

}  // namespace webtrees
