// The system's WMI as Wine has it: the namespaces of the hardware monitors
// are not there, root\cimv2 is.
#include "HardwareMonitor.h"
#include "Wmi.h"

#include "FakeClock.h"
#include "ProcessResources.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <limits>

namespace {

// Checks how a VARIANT becomes a plain value, how a WQL query is built from names, and how
// `SystemWmi` and `HardwareMonitor` behave when a namespace is there and when it is not. The first
// two need no COM apartment and are plain tests. The others use this fixture, which enters an
// apartment before the test body and leaves it afterwards; the objects made in a body are
// destroyed before that, while COM is still available. The two aliases below give the one fixture
// two suite names.
class Com : public testing::Test {
protected:
    // `SUCCEEDED` rather than a comparison with S_OK: S_FALSE, for a thread already initialised,
    // is a success too and has to be matched by `CoUninitialize` just the same.
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))); }
    void TearDown() override { CoUninitialize(); }
};

// A VARIANT the test fills and clears.
struct TestVariant {
    TestVariant() { VariantInit(&v); }
    // Frees what the type field says the VARIANT owns, such as a string or an array. For a value
    // by reference it leaves the target alone.
    ~TestVariant() { VariantClear(&v); }
    VARIANT v;
};

}  // namespace

using SystemWmiTest = Com;
using HardwareMonitorUnderWine = Com;

TEST(Wmi, VariantsAsValues) {
    using Kind = WmiValue::Kind;
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas in the table cannot capture anything.
        void (*fill)(VARIANT&);
        Kind kind;
        double number;
        const wchar_t* text;
    };
    // The numbers can be held exactly, 61.375 even as a float, so they are compared without a
    // tolerance. The text with a NUL is eight characters long and must end at the NUL, as "CPU".
    // `Missing` stands for no value, `Unusable` for a value of a type that is not read.
    const Case cases[] = {
        {"float", [](VARIANT& v) { v.vt = VT_R4; v.fltVal = 61.375f; }, Kind::Number, 61.375, L""},
        {"double", [](VARIANT& v) { v.vt = VT_R8; v.dblVal = -2.5; }, Kind::Number, -2.5, L""},
        {"int", [](VARIANT& v) { v.vt = VT_I4; v.lVal = -7; }, Kind::Number, -7, L""},
        {"unsigned byte", [](VARIANT& v) { v.vt = VT_UI1; v.bVal = 200; }, Kind::Number, 200, L""},
        {"unsigned 32", [](VARIANT& v) { v.vt = VT_UI4; v.ulVal = 4000000000u; }, Kind::Number, 4e9, L""},
        {"text", [](VARIANT& v) { v.vt = VT_BSTR; v.bstrVal = SysAllocString(L"/amdcpu/0"); }, Kind::Text, 0,
         L"/amdcpu/0"},
        {"text with a NUL", [](VARIANT& v) { v.vt = VT_BSTR; v.bstrVal = SysAllocStringLen(L"CPU\0junk", 8); },
         Kind::Text, 0, L"CPU"},
        {"null text", [](VARIANT& v) { v.vt = VT_BSTR; v.bstrVal = nullptr; }, Kind::Text, 0, L""},
        {"null", [](VARIANT& v) { v.vt = VT_NULL; }, Kind::Missing, 0, L""},
        {"empty", [](VARIANT& v) { v.vt = VT_EMPTY; }, Kind::Missing, 0, L""},
        {"boolean", [](VARIANT& v) { v.vt = VT_BOOL; v.boolVal = VARIANT_TRUE; }, Kind::Unusable, 0, L""},
        {"date", [](VARIANT& v) { v.vt = VT_DATE; v.date = 45000.0; }, Kind::Unusable, 0, L""},
        {"object", [](VARIANT& v) { v.vt = VT_UNKNOWN; v.punkVal = nullptr; }, Kind::Unusable, 0, L""},
        {"array of floats",
         [](VARIANT& v) {
             // The array flag is part of the type, so this must not be taken for a single VT_R4.
             v.vt = VT_ARRAY | VT_R4;
             v.parray = SafeArrayCreateVector(VT_R4, 0, 3);
         },
         Kind::Unusable, 0, L""},
        {"by reference", [](VARIANT& v) { static float f = 1; v.vt = VT_BYREF | VT_R4; v.pfltVal = &f; },
         Kind::Unusable, 0, L""},
    };
    for (const Case& c : cases) {
        TestVariant variant;
        c.fill(variant.v);
        WmiValue value = wmiValueOf(variant.v);
        EXPECT_EQ(value.kind, c.kind) << c.what;
        EXPECT_EQ(value.number, c.number) << c.what;
        EXPECT_EQ(value.text, c.text) << c.what;
    }
    // Not-a-number passes as a number; the readers judge it.
    TestVariant nan;
    nan.v.vt = VT_R4;
    nan.v.fltVal = std::numeric_limits<float>::quiet_NaN();
    // NaN is unequal even to itself, so it cannot go through the table's EXPECT_EQ.
    EXPECT_TRUE(std::isnan(wmiValueOf(nan.v).number));
}

TEST(Wmi, QueriesOnlyOfNames) {
    std::wstring query;
    ASSERT_TRUE(wqlSelect(L"Sensor", {L"Name", L"Parent", L"SensorType", L"Value"}, query));
    EXPECT_EQ(query, L"SELECT Name, Parent, SensorType, Value FROM Sensor");
    ASSERT_TRUE(wqlSelect(L"Win32_OperatingSystem", {L"Caption"}, query));
    EXPECT_EQ(query, L"SELECT Caption FROM Win32_OperatingSystem");

    // The names become part of the query's text, so whatever could change its meaning is refused:
    // blanks, commas, quotes, a star. So are an empty name, an empty list and a letter outside
    // ASCII. Digits and the underscore pass, as `Win32_OperatingSystem` shows.
    struct Case {
        const wchar_t* className;
        std::vector<std::wstring> properties;
    };
    const Case refused[] = {
        {L"Sensor WHERE Value > 0", {L"Name"}},
        {L"Sensor", {L"Name, Identifier"}},
        {L"Sensor", {L"*"}},
        {L"Sensor", {}},
        {L"", {L"Name"}},
        {L"Sensor", {L""}},
        {L"Sensor", {L"Name", L"Value'"}},
        {L"Sens\u00F6r", {L"Name"}},
    };
    for (const Case& c : refused)
        EXPECT_FALSE(wqlSelect(c.className, c.properties, query)) << testing::PrintToString(std::wstring(c.className));
}

TEST_F(SystemWmiTest, ReadsRowsOfANamespaceThatIsThere) {
    SystemWmi wmi;
    std::vector<WmiRow> rows;
    // A property the class lacks does not fail the query: its cell is `Missing`, and the row still
    // has one cell for each name asked, in that order.
    ASSERT_EQ(wmi.select(L"root\\cimv2", L"Win32_OperatingSystem", {L"Caption", L"NoSuchProperty"}, rows, 5000),
              WmiStatus::Ok);
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_EQ(rows[0].size(), 2u);
    EXPECT_EQ(rows[0][0].kind, WmiValue::Kind::Text);
    EXPECT_FALSE(rows[0][0].text.empty());
    EXPECT_EQ(rows[0][1].kind, WmiValue::Kind::Missing);
    // The connection is kept.
    ASSERT_EQ(wmi.select(L"root\\cimv2", L"Win32_OperatingSystem", {L"Caption"}, rows, 5000), WmiStatus::Ok);
    EXPECT_EQ(wmi.connectAttempts(), 1);
}

TEST_F(SystemWmiTest, TheMonitorsNamespacesAreNotThere) {
    SystemWmi wmi;
    // Starts with a row in place, so the first call already shows that a failure empties the
    // result.
    std::vector<WmiRow> rows{WmiRow{WmiValue::ofNumber(1)}};
    for (const wchar_t* ns : {HardwareMonitor::libreNamespace, HardwareMonitor::openNamespace}) {
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(wmi.select(ns, L"Sensor", hardwareMonitorSensorProperties(), rows, 100), WmiStatus::NoNamespace);
            EXPECT_TRUE(rows.empty());
        }
    }
    // No connection was kept, so each asked again.
    EXPECT_EQ(wmi.connectAttempts(), 6);
}

TEST_F(HardwareMonitorUnderWine, SaysNotRunningEverySecond) {
    FakeClock clock;
    HardwareMonitor monitor;
    SensorSet set{SensorReading{}};
    for (int second = 0; second < 30; ++second) {
        EXPECT_FALSE(monitor.read(set));
        EXPECT_TRUE(set.empty());
        EXPECT_EQ(monitor.name(), L"LibreHardwareMonitor");
        clock.advance(1000);
    }
}

TEST_F(SystemWmiTest, RepeatedTriesLeakNothing) {
    SystemWmi wmi;
    std::vector<WmiRow> rows;
    auto tries = [&](int n) {
        for (int i = 0; i < n; ++i) {
            wmi.select(HardwareMonitor::libreNamespace, L"Sensor", hardwareMonitorSensorProperties(), rows, 100);
            wmi.select(L"root\\cimv2", L"Win32_OperatingSystem", {L"Caption", L"Name"}, rows, 1000);
        }
    };
    tries(200);  // the heap settles
    ProcessResources before = ProcessResources::now();
    tries(3000);
    ProcessResources after = ProcessResources::now();
    // Signed, so that memory given back in the meantime counts as a negative growth and not as a
    // huge one.
    int64_t grown = static_cast<int64_t>(after.privateBytes - before.privateBytes);
    // 65,536 bytes over 3000 rounds is less than 22 bytes a round, so even a small block lost each
    // time would go past the limit.
    EXPECT_LT(grown, 64 * 1024) << grown << " bytes more after 3000 tries of each";
    EXPECT_EQ(after.handles, before.handles);
}
