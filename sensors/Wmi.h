#pragma once
// One WQL query at a time against a WMI namespace, behind a small seam, so
// the readers of WMI providers can be tested with rows of our own.

#include <windows.h>

#include <oaidl.h>

#include <memory>
#include <string>
#include <vector>

// One property of a row as the provider gave it.
struct WmiValue {
    enum class Kind {
        Missing,   // no such property, or null
        Text,
        Number,
        Unusable,  // a type we do not read (arrays, objects, booleans, dates)
    };
    Kind kind = Kind::Missing;
    std::wstring text;
    double number = 0.0;  // as given: NaN and infinities pass, readers judge

    static WmiValue ofText(std::wstring t) { return {Kind::Text, std::move(t), 0.0}; }
    static WmiValue ofNumber(double n) { return {Kind::Number, {}, n}; }
    static WmiValue unusable() { return {Kind::Unusable, {}, 0.0}; }
};

// A VARIANT as a WmiValue; the VARIANT stays the caller's.
WmiValue wmiValueOf(const VARIANT& value);

// A row's values in the order of the property names asked for.
using WmiRow = std::vector<WmiValue>;

enum class WmiStatus {
    Ok,
    NoNamespace,  // the namespace or the class is not there: its program is not running
    Failed,       // any other error; the connection to that namespace is dropped
    TimedOut,     // the provider did not finish within the time given; nothing is returned
};

class WmiQuery {
public:
    virtual ~WmiQuery() = default;
    // Runs "SELECT <properties> FROM <className>" in the namespace and gives
    // every row, or nothing unless Ok. The query returns within about
    // timeoutMs; connecting to a namespace has no limit of its own (a slow
    // WMI service at log-on), so it must not run on a thread that draws.
    virtual WmiStatus select(const std::wstring& nameSpace, const std::wstring& className,
                             const std::vector<std::wstring>& properties, std::vector<WmiRow>& rows,
                             int timeoutMs) = 0;
};

// The system's WMI on the calling thread, which must have COM initialised
// and be the only one to use this object. Connections are kept per namespace
// and dropped after a failure; the next select connects again.
class SystemWmi : public WmiQuery {
public:
    SystemWmi();
    ~SystemWmi() override;
    SystemWmi(const SystemWmi&) = delete;
    SystemWmi& operator=(const SystemWmi&) = delete;

    WmiStatus select(const std::wstring& nameSpace, const std::wstring& className,
                     const std::vector<std::wstring>& properties, std::vector<WmiRow>& rows,
                     int timeoutMs) override;

    // Connections made so far, successful or not (for tests and benchmarks).
    int connectAttempts() const { return connects; }

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
    int connects = 0;
};

// "SELECT a, b FROM c"; false when a name could change the query's meaning
// (anything but letters, digits and underscores).
bool wqlSelect(const std::wstring& className, const std::vector<std::wstring>& properties, std::wstring& query);
