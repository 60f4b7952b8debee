#pragma once
// What the user chose for the figures beyond start-up: warning colours, the
// temperature unit, the card shown, the clock's form and the sensor program
// (with the address and credentials of LibreHardwareMonitor's web server).
// Kept per user by the preferences store (shell/PreferencesStore.h); the
// collector and the pages read it. Every field's default is what a user who
// never opened Settings sees.

#include "SensorSource.h"

#include <cstdint>
#include <string>

enum class TemperatureUnit : uint32_t {
    AsSource = 0,  // the unit the sensor program gives
    Celsius = 1,
    Fahrenheit = 2,
};

// Past warm a figure takes the amber, past hot the red.
struct Thresholds {
    uint32_t warm = 0;
    uint32_t hot = 0;
    bool operator==(const Thresholds&) const = default;
};

struct Preferences {
    bool warningColours = true;
    Thresholds cpuTemperature{85, 95};  // degrees Celsius, whatever unit is shown
    Thresholds gpuTemperature{80, 90};  // degrees Celsius
    Thresholds cpuLoad{90, 97};         // percent
    Thresholds memory{90, 97};          // percent
    Thresholds videoMemory{90, 97};     // percent
    TemperatureUnit temperatureUnit = TemperatureUnit::AsSource;
    std::wstring gpuCard;               // the chosen card's identity; empty is Automatic
    bool clock24Hour = false;
    bool localDate = false;             // the date in the user's language, not English
    SensorSource sensorSource = SensorSource::Automatic;
    WebServerSettings webServer;        // LibreHardwareMonitor's web server

    bool operator==(const Preferences&) const = default;
};

// The ranges a stored value must fall in to be taken; outside them (or with
// warm above hot) the pair keeps its default.
constexpr uint32_t maxTemperatureThreshold = 150;  // degrees Celsius
constexpr uint32_t maxPercentThreshold = 100;
