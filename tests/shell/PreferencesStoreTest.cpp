// The user's preferences against the real registry of the test prefix.
#include "PreferencesStore.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

class PreferencesStore : public testing::Test {
protected:
    void SetUp() override {
        // Each test starts from no key at all; the guard removes what it made.
        RegDeleteTreeW(HKEY_CURRENT_USER, preferencesKeyPath);
        RegDeleteKeyW(HKEY_CURRENT_USER, preferencesKeyPath);
    }

public:  // for the cases' planting functions
    void setRaw(const wchar_t* name, DWORD type, const void* data, DWORD size) {
        Tiravo::UniqueKey key;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, preferencesKeyPath, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                                  key.put(), nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExW(key.get(), name, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
    }
    void setDword(const wchar_t* name, DWORD value) { setRaw(name, REG_DWORD, &value, sizeof(value)); }
    void setText(const wchar_t* name, const std::wstring& text, DWORD type = REG_SZ) {
        setRaw(name, type, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    }

protected:
    testsupport::RegistryKeyGuard guard{HKEY_CURRENT_USER, preferencesKeyPath};
};

// Nothing the user changed: a display exactly as without the store.
TEST_F(PreferencesStore, NoKeyGivesTheDefaultsAndMakesNoKey) {
    EXPECT_EQ(readPreferences(), Preferences{});
    EXPECT_FALSE(testsupport::registryKeyExists(HKEY_CURRENT_USER, preferencesKeyPath));
    Preferences defaults;
    EXPECT_TRUE(defaults.warningColours);
    EXPECT_EQ(defaults.temperatureUnit, TemperatureUnit::AsSource);
    EXPECT_TRUE(defaults.gpuCard.empty());
    EXPECT_FALSE(defaults.clock24Hour);
    EXPECT_EQ(defaults.sensorSource, SensorSource::Automatic);
}

TEST_F(PreferencesStore, TheWebServersPasswordIsNeverStoredInTheClear) {
    Preferences chosen;
    chosen.webServer = {8085, L"monitor", L"correct horse"};
    ASSERT_TRUE(writePreferences(chosen));
    Tiravo::UniqueKey key;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, preferencesKeyPath, 0, KEY_QUERY_VALUE, key.put()), ERROR_SUCCESS);
    DWORD type = 0, size = 0;
    ASSERT_EQ(RegQueryValueExW(key.get(), L"WebServerPassword", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
    std::string stored(size, '\0');
    RegQueryValueExW(key.get(), L"WebServerPassword", nullptr, &type, reinterpret_cast<BYTE*>(stored.data()), &size);
    const std::wstring password = L"correct horse";
    std::string wide(reinterpret_cast<const char*>(password.data()), password.size() * sizeof(wchar_t));
    EXPECT_EQ(stored.find(wide), std::string::npos);
    EXPECT_EQ(stored.find("correct horse"), std::string::npos);
    EXPECT_EQ(readPreferences().webServer.password, password);

    // No password: no value at all.
    chosen.webServer.password.clear();
    ASSERT_TRUE(writePreferences(chosen));
    EXPECT_NE(RegQueryValueExW(key.get(), L"WebServerPassword", nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(readPreferences().webServer, chosen.webServer);
}

TEST_F(PreferencesStore, EveryFieldSurvivesASave) {
    Preferences chosen;
    chosen.warningColours = false;
    chosen.cpuTemperature = {70, 80};
    chosen.gpuTemperature = {60, 75};
    chosen.cpuLoad = {50, 60};
    chosen.memory = {80, 80};
    chosen.videoMemory = {1, 100};
    chosen.temperatureUnit = TemperatureUnit::Fahrenheit;
    chosen.gpuCard = L"pci:10de:2684:0100";
    chosen.clock24Hour = true;
    chosen.localDate = true;
    chosen.sensorSource = SensorSource::LibreWebServer;
    chosen.webServer = {8090, L"monitor", L"s\u00E9cret"};
    ASSERT_TRUE(writePreferences(chosen));
    EXPECT_EQ(readPreferences(), chosen);

    // A second save replaces, it does not merge.
    ASSERT_TRUE(writePreferences(Preferences{}));
    EXPECT_EQ(readPreferences(), Preferences{});
}

// One bad value costs only itself: every other field keeps what was saved.
TEST_F(PreferencesStore, ABadValueReadsAsItsDefaultAndLeavesTheOthers) {
    struct Case {
        const char* what;
        std::function<void(PreferencesStore&)> plant;
        std::function<bool(const Preferences&)> isDefault;
    };
    const Case cases[] = {
        {"flag as text", [](auto& t) { t.setText(L"WarningColours", L"0"); },
         [](const Preferences& p) { return p.warningColours; }},
        {"flag of 2", [](auto& t) { t.setDword(L"Clock24Hour", 2); },
         [](const Preferences& p) { return !p.clock24Hour; }},
        {"flag as QWORD",
         [](auto& t) {
             uint64_t one = 1;
             t.setRaw(L"LocalDate", REG_QWORD, &one, sizeof(one));
         },
         [](const Preferences& p) { return !p.localDate; }},
        {"flag of two bytes",
         [](auto& t) {
             uint16_t one = 1;
             t.setRaw(L"Clock24Hour", REG_DWORD, &one, sizeof(one));
         },
         [](const Preferences& p) { return !p.clock24Hour; }},
        {"flag as four binary bytes",
         [](auto& t) {
             DWORD one = 1;
             t.setRaw(L"Clock24Hour", REG_BINARY, &one, sizeof(one));
         },
         [](const Preferences& p) { return !p.clock24Hour; }},
        // L"5" and its terminator are four bytes: as a number, 53.
        {"threshold as text", [](auto& t) { t.setText(L"CpuLoadWarm", L"5"); },
         [](const Preferences& p) { return p.cpuLoad == Thresholds{90, 97}; }},
        {"unit past the last", [](auto& t) { t.setDword(L"TemperatureUnit", 3); },
         [](const Preferences& p) { return p.temperatureUnit == TemperatureUnit::AsSource; }},
        {"source far past the last", [](auto& t) { t.setDword(L"SensorSource", 0xFFFFFFFF); },
         [](const Preferences& p) { return p.sensorSource == SensorSource::Automatic; }},
        {"source just past the table", [](auto& t) { t.setDword(L"SensorSource", 5); },
         [](const Preferences& p) { return p.sensorSource == SensorSource::Automatic; }},
        {"port 0", [](auto& t) { t.setDword(L"WebServerPort", 0); },
         [](const Preferences& p) { return p.webServer.port == 8085; }},
        {"port past 65535", [](auto& t) { t.setDword(L"WebServerPort", 65536); },
         [](const Preferences& p) { return p.webServer.port == 8085; }},
        {"password in the clear",
         [](auto& t) {
             const wchar_t clear[] = L"secret";
             t.setRaw(L"WebServerPassword", REG_BINARY, clear, sizeof clear);
         },
         [](const Preferences& p) { return p.webServer.password.empty(); }},
        {"password as text", [](auto& t) { t.setText(L"WebServerPassword", L"secret"); },
         [](const Preferences& p) { return p.webServer.password.empty(); }},
        {"warm above hot",
         [](auto& t) {
             t.setDword(L"CpuTemperatureWarm", 96);
             t.setDword(L"CpuTemperatureHot", 95);
         },
         [](const Preferences& p) { return p.cpuTemperature == Thresholds{85, 95}; }},
        {"warm alone above the default hot", [](auto& t) { t.setDword(L"GpuTemperatureWarm", 91); },
         [](const Preferences& p) { return p.gpuTemperature == Thresholds{80, 90}; }},
        {"a processor at 6,000 degrees", [](auto& t) { t.setDword(L"CpuTemperatureHot", 6000); },
         [](const Preferences& p) { return p.cpuTemperature == Thresholds{85, 95}; }},
        {"percent past 100", [](auto& t) { t.setDword(L"MemoryHot", 101); },
         [](const Preferences& p) { return p.memory == Thresholds{90, 97}; }},
        {"a warm of 0", [](auto& t) { t.setDword(L"CpuLoadWarm", 0); },
         [](const Preferences& p) { return p.cpuLoad == Thresholds{90, 97}; }},
        {"card as a number", [](auto& t) { t.setDword(L"GpuCard", 7); },
         [](const Preferences& p) { return p.gpuCard.empty(); }},
        {"card as an expandable text", [](auto& t) { t.setText(L"GpuCard", L"%PATH%", REG_EXPAND_SZ); },
         [](const Preferences& p) { return p.gpuCard.empty(); }},
        {"card longer than any identity", [](auto& t) { t.setText(L"GpuCard", std::wstring(4000, L'x')); },
         [](const Preferences& p) { return p.gpuCard.empty(); }},
    };
    Preferences saved;
    saved.warningColours = true;
    saved.temperatureUnit = TemperatureUnit::Celsius;
    saved.sensorSource = SensorSource::HWiNFO;
    saved.videoMemory = {40, 50};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(writePreferences(saved));
        c.plant(*this);
        Preferences read = readPreferences();
        EXPECT_TRUE(c.isDefault(read));
        // What the bad value did not touch is as saved.
        EXPECT_EQ(read.videoMemory, saved.videoMemory);
        if (std::string(c.what).find("unit") == std::string::npos) {
            EXPECT_EQ(read.temperatureUnit, TemperatureUnit::Celsius);
        }
        if (std::string(c.what).find("source") == std::string::npos) {
            EXPECT_EQ(read.sensorSource, SensorSource::HWiNFO);
        }
    }
}

// Reading never rewrites: the bad value is still there for the user to see,
// until a save replaces it.
TEST_F(PreferencesStore, ReadingLeavesABadValueAsItIs) {
    setDword(L"TemperatureUnit", 42);
    readPreferences();
    EXPECT_EQ(testsupport::registryDword(HKEY_CURRENT_USER, preferencesKeyPath, L"TemperatureUnit"), 42u);
    ASSERT_TRUE(writePreferences(readPreferences()));
    EXPECT_EQ(testsupport::registryDword(HKEY_CURRENT_USER, preferencesKeyPath, L"TemperatureUnit"), 0u);
}

// A card name the user's language writes, with a stray NUL, and none.
TEST_F(PreferencesStore, CardIdentitiesReadAsTextUpToTheirFirstNul) {
    setText(L"GpuCard", L"name:Intel\u00ae Arc\u2122 A770:0");
    EXPECT_EQ(readPreferences().gpuCard, L"name:Intel\u00ae Arc\u2122 A770:0");
    std::wstring withNul = std::wstring(L"abc") + L'\0' + L"def";
    setRaw(L"GpuCard", REG_SZ, withNul.data(), static_cast<DWORD>(withNul.size() * sizeof(wchar_t)));
    EXPECT_EQ(readPreferences().gpuCard, L"abc");
    setRaw(L"GpuCard", REG_SZ, L"", 0);
    EXPECT_EQ(readPreferences().gpuCard, L"");
}

}  // namespace
