#pragma once
// LibreHardwareMonitor's Remote Web Server (0.9.5 and later publish nothing
// in WMI): GET http://127.0.0.1:PORT/data.json gives its sensor tree, each
// value a text in the serving machine's culture ("61,3 °C").

#include "ProgramRunning.h"
#include "SensorSet.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// A body larger than this is not a sensor tree: refused unread.
constexpr size_t maxWebServerBody = 4u << 20;

// A number as these programs print it: "61,3 °C", "1.250 V", "4,824.9 MHz",
// "4.824,9 MHz", "1 234,5", "-12.5". The last '.' or ',' of two kinds (or
// the only one, once) is the decimal separator; the others, spaces and
// apostrophes separate thousands. unit is what follows the number, trimmed.
// False for "-", an empty text and anything that starts otherwise.
bool webServerNumber(std::string_view text, double& value, std::string* unit = nullptr);

// The tree of data.json as readings: each sensor (a node with a SensorId, a
// Type or a value) under its hardware's name and identifier, its kind from
// Type, else from SensorId, else from its unit. Sensors without a value are
// left out. False, with readings empty, for a body that is not such a tree
// (not JSON, no root with Children, nesting deeper than any machine's).
bool webServerReadings(std::string_view body, SensorSet& readings);

enum class HttpStatus {
    Ok,
    NoServer,      // nothing listens on the port
    Unauthorized,  // 401: no, or the wrong, user and password
    OtherStatus,   // any other answer than 200
    TimedOut,
    TooLarge,      // more than maxWebServerBody
    Failed,
};

// One GET of a local server, with a deadline for the whole of it.
class HttpGet {
public:
    virtual ~HttpGet() = default;
    virtual HttpStatus get(const WebServerSettings& server, const wchar_t* path, std::string& body, int timeoutMs) = 0;
};

// WinHTTP's, to 127.0.0.1, no proxy; HTTP Basic when a user is set.
class WinHttpGet : public HttpGet {
public:
    WinHttpGet();
    ~WinHttpGet() override;
    WinHttpGet(const WinHttpGet&) = delete;
    WinHttpGet& operator=(const WinHttpGet&) = delete;
    HttpStatus get(const WebServerSettings& server, const wchar_t* path, std::string& body, int timeoutMs) override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

class LibreWebServer : public SensorProgram {
public:
    static constexpr int requestTimeoutMs = 700;  // connect, send and the whole answer

    LibreWebServer();
    LibreWebServer(std::unique_ptr<HttpGet> http, ProgramRunningFn running);

    bool read(SensorSet& readings) override;
    std::wstring name() const override { return L"LibreHardwareMonitor"; }
    std::wstring hint() const override { return lastHint; }
    void configure(const WebServerSettings& settings) override { server = settings; }

    HttpStatus lastStatus() const { return status; }

private:
    std::unique_ptr<HttpGet> http;
    ProgramRunningFn running;
    WebServerSettings server;
    HttpStatus status = HttpStatus::Ok;
    std::wstring lastHint;
    std::string body;  // kept between reads: no allocation a second
};
