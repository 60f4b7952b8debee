// The startup settings against the real registry of the test prefix.
#include "SettingsStore.h"
#include "StartupRegistry.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using testsupport::toUtf8;

namespace {

class SettingsStore : public testing::Test {
protected:
    // The Run value byte for byte: REG_SZ text ending in its NUL. A reader
    // that stops at the first NUL cannot tell whether that NUL is there.
    void expectStoredRunValue(const std::wstring& text) {
        DWORD type = 0;
        auto data = registry.runData(type);
        ASSERT_TRUE(data);
        EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
        const auto* stored = reinterpret_cast<const BYTE*>(text.c_str());
        EXPECT_EQ(*data, std::vector<BYTE>(stored, stored + (text.size() + 1) * sizeof(wchar_t)))
            << data->size() << " bytes for " << text.size() << " characters";
    }

    StartupRegistry registry;
};

const std::wstring someExe = L"\"C:\\Program Files\\Pendravine\\Pendravine.exe\"";

// Raw bytes of a wide text, with no terminating NUL.
std::vector<BYTE> bytesOf(const std::wstring& text) {
    auto* p = reinterpret_cast<const BYTE*>(text.data());
    return std::vector<BYTE>(p, p + text.size() * sizeof(wchar_t));
}

}  // namespace

TEST_F(SettingsStore, ReadsTheRunValue) {
    // The longest value the program writes: a folder of 259 characters, the
    // file name and the longest delay.
    std::wstring longest = L"\"C:\\" + std::wstring(256, L'f') + L"\\Pendravine.exe\" -delay999";
    ASSERT_EQ(longest.size(), 286u);

    struct Case {
        const char* name;
        std::function<void(testsupport::RegistryValue&)> setUp;
        bool readable;
        bool on;
        uint32_t delay;
    };
    auto text = [](std::wstring value) { return [value](testsupport::RegistryValue& v) { v.setString(value); }; };
    const std::vector<Case> cases = {
        {"no value", [](testsupport::RegistryValue& v) { v.remove(); }, true, false, 0},
        {"no option", text(someExe), true, true, 0},
        {"option and digits", text(someExe + L" -delay15"), true, true, 15},
        {"trailing space", text(someExe + L" -delay15 "), true, true, 0},
        {"space before the digits", text(someExe + L" -delay 15"), true, true, 0},
        {"letter after the digits", text(someExe + L" -delay15x"), true, true, 0},
        {"option without digits", text(someExe + L" -delay"), true, true, 0},
        {"largest signed 32-bit", text(someExe + L" -delay2147483647"), true, true, 2147483647u},
        {"too many digits for 32 bits", text(someExe + L" -delay2147483648"), true, true, 0},
        {"far too many digits", text(someExe + L" -delay99999999999999999999"), true, true, 0},
        {"leading zeros", text(someExe + L" -delay007"), true, true, 7},
        {"no terminating NUL",
         [](testsupport::RegistryValue& v) {
             auto data = bytesOf(someExe + L" -delay15");
             v.setRaw(REG_SZ, data.data(), static_cast<DWORD>(data.size()));
         },
         true, true, 15},
        {"expandable string", [](testsupport::RegistryValue& v) {
             std::wstring value = L"\"%ProgramFiles%\\Pendravine\\Pendravine.exe\" -delay15";
             v.setRaw(REG_EXPAND_SZ, value.c_str(), static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
         }, true, true, 15},
        {"longest the program writes", text(longest), true, true, 999},
        {"longer than that", text(longest + L"9"), false, false, 0},
        {"a number, not text",
         [](testsupport::RegistryValue& v) {
             DWORD fifteen = 15;
             v.setRaw(REG_DWORD, &fifteen, sizeof fifteen);
         },
         false, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.setUp(registry.run);
        // Presets show what an unreadable value leaves alone.
        bool on = true;
        uint32_t delay = 99;
        bool readable = readStartupSettings(on, delay);
        EXPECT_EQ(readable, c.readable);
        EXPECT_EQ(on, c.readable ? c.on : true);
        EXPECT_EQ(delay, c.readable ? c.delay : 99u);
    }
}

TEST_F(SettingsStore, TurningOnWritesTheQuotedInstalledPathAndTheDelay) {
    std::wstring exe = registry.install();

    ASSERT_TRUE(writeStartupSettings(true, 0));
    expectStoredRunValue(L"\"" + exe + L"\"");

    ASSERT_TRUE(writeStartupSettings(true, 7));
    expectStoredRunValue(L"\"" + exe + L"\" -delay7");

    bool on = false;
    uint32_t delay = 0;
    ASSERT_TRUE(readStartupSettings(on, delay));
    EXPECT_TRUE(on);
    EXPECT_EQ(delay, 7u);
}

TEST_F(SettingsStore, TurningOnWhileNotInstalledChangesNothing) {
    std::wstring noExecutable = registry.folder.file(L"empty");
    CreateDirectoryW(noExecutable.c_str(), nullptr);
    std::wstring exeIsAFolder = registry.folder.file(L"folder");
    CreateDirectoryW(exeIsAFolder.c_str(), nullptr);
    CreateDirectoryW((exeIsAFolder + L"\\Pendravine.exe").c_str(), nullptr);

    struct Case {
        const char* name;
        std::function<void()> setUp;
    };
    const std::vector<Case> cases = {
        {"no installation key", [] { RegDeleteTreeW(HKEY_LOCAL_MACHINE, StartupRegistry::installKey);
                                     RegDeleteKeyW(HKEY_LOCAL_MACHINE, StartupRegistry::installKey); }},
        {"no InstallDir", [&] {
             registry.installDir.setString(L"x");
             registry.installDir.remove();
         }},
        {"no executable in the folder", [&] { registry.installDir.setString(noExecutable); }},
        {"a folder where the executable should be", [&] { registry.installDir.setString(exeIsAFolder); }},
        {"InstallDir longer than a folder can be",
         [&] { registry.installDir.setString(L"C:\\" + std::wstring(257, L'f')); }},
        {"InstallDir of another type", [&] {
             DWORD one = 1;
             registry.installDir.setRaw(REG_DWORD, &one, sizeof one);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.setUp();
        std::wstring path = L"unchanged";
        EXPECT_FALSE(getInstalledExecutablePath(path));
        EXPECT_EQ(path, L"unchanged");

        registry.run.remove();
        EXPECT_FALSE(writeStartupSettings(true, 5));
        EXPECT_EQ(registry.runValue(), std::nullopt);

        registry.run.setString(someExe + L" -delay3");
        EXPECT_FALSE(writeStartupSettings(true, 5));
        EXPECT_EQ(registry.runValue(), someExe + L" -delay3");
    }
}

TEST_F(SettingsStore, TurningOffDeletesTheValueAndSucceedsWhenItIsGone) {
    registry.run.setString(someExe + L" -delay15");
    EXPECT_TRUE(writeStartupSettings(false, 15));
    EXPECT_EQ(registry.runValue(), std::nullopt);
    EXPECT_TRUE(writeStartupSettings(false, 0));
    EXPECT_EQ(registry.runValue(), std::nullopt);

    bool on = true;
    uint32_t delay = 99;
    EXPECT_TRUE(readStartupSettings(on, delay));
    EXPECT_FALSE(on);
    EXPECT_EQ(delay, 0u);
}

TEST_F(SettingsStore, FoldersWithSpacesAndAnyCharactersRoundTrip) {
    // The second is outside every single code page.
    for (std::wstring name : {std::wstring(L"Pen dra vine"), std::wstring(L"Pendravine \u00fc \u0416 \u65e5\u672c")}) {
        SCOPED_TRACE(toUtf8(name));
        std::wstring exe = registry.install(name);

        std::wstring path;
        ASSERT_TRUE(getInstalledExecutablePath(path));
        EXPECT_EQ(path, exe);

        ASSERT_TRUE(writeStartupSettings(true, 12));
        expectStoredRunValue(L"\"" + exe + L"\" -delay12");
        bool on = false;
        uint32_t delay = 0;
        ASSERT_TRUE(readStartupSettings(on, delay));
        EXPECT_TRUE(on);
        EXPECT_EQ(delay, 12u);
    }
}

TEST_F(SettingsStore, InstallDirWithoutTerminatingNulKeepsItsLastCharacter) {
    std::wstring exe = registry.install(L"Pendravine");
    std::wstring dir = exe.substr(0, exe.size() - std::wstring(L"\\Pendravine.exe").size());
    auto data = bytesOf(dir);
    registry.installDir.setRaw(REG_SZ, data.data(), static_cast<DWORD>(data.size()));

    std::wstring path;
    ASSERT_TRUE(getInstalledExecutablePath(path));
    EXPECT_EQ(path, exe);
}
