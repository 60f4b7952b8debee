#pragma once

#include <cstdint>
#include <string>

// Where the processor's (and a card no vendor library reads) figures come
// from. The values are stored in the user's preferences: never renumber.
enum class SensorSource : uint32_t {
    Automatic = 0,        // the first of the others that runs and gives a processor temperature
    CoreTemp = 1,
    HWiNFO = 2,
    HardwareMonitor = 3,  // LibreHardwareMonitor 0.9.4 and older, or OpenHardwareMonitor, through WMI
    LibreWebServer = 4,   // LibreHardwareMonitor's Remote Web Server
};

// Where LibreHardwareMonitor's web server listens on this machine, and its
// HTTP Basic credentials (none when the user is empty).
struct WebServerSettings {
    static constexpr uint32_t defaultPort = 8085;
    uint32_t port = defaultPort;
    std::wstring user;
    std::wstring password;
    bool operator==(const WebServerSettings&) const = default;
};
