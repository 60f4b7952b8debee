#pragma once
// Helpers shared by the tests: files, environment, registry of the test
// prefix, child processes and the message boxes they show.

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "ScopedWin.h"

namespace testsupport {

// A calendar time for tables of formatted dates.
std::tm calendarTime(int year, int month, int day, int hour, int minute, int second);

// Whether two 0xRRGGBB colours (alpha ignored) lie within tolerance on every channel.
bool nearRgb(uint32_t a, uint32_t b, int tolerance);

// The folder of the running test program: the applet, the LCD emulator and
// the stand-ins are built beside it.
std::wstring binDir();
std::wstring binFile(const std::wstring& name);

std::wstring toWide(const std::string& utf8);
std::string toUtf8(const std::wstring& wide);

// A fresh, empty folder under %TEMP%, removed with its contents on destruction.
class TempDir {
public:
    explicit TempDir(const std::wstring& tag);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::wstring& path() const { return path_; }
    std::wstring file(const std::wstring& name) const { return path_ + L"\\" + name; }

private:
    std::wstring path_;
};

std::optional<std::string> readFile(const std::wstring& path);
std::vector<std::wstring> listFiles(const std::wstring& dir, const std::wstring& pattern);

// Sets (or, with nullopt, removes) an environment variable and puts the old
// value back on destruction. Child processes inherit it.
class EnvVar {
public:
    EnvVar(std::wstring name, std::optional<std::wstring> value);
    ~EnvVar();
    EnvVar(const EnvVar&) = delete;
    EnvVar& operator=(const EnvVar&) = delete;

private:
    std::wstring name_;
    std::optional<std::wstring> old_;
};

// Remembers a registry value (or that it is absent) and restores it.
class RegistryValue {
public:
    RegistryValue(HKEY root, std::wstring subkey, std::wstring valueName);
    ~RegistryValue();
    RegistryValue(const RegistryValue&) = delete;
    RegistryValue& operator=(const RegistryValue&) = delete;

    void setString(const std::wstring& text);
    void setRaw(DWORD type, const void* data, DWORD size);
    void remove();

private:
    HKEY root_;
    std::wstring subkey_;
    std::wstring valueName_;
    bool existed_ = false;
    DWORD oldType_ = 0;
    std::vector<BYTE> oldData_;
};

// A registry key that did not exist when the object was made is removed,
// with everything under it, when the object goes.
class RegistryKeyGuard {
public:
    RegistryKeyGuard(HKEY root, std::wstring subkey);
    ~RegistryKeyGuard();
    RegistryKeyGuard(const RegistryKeyGuard&) = delete;
    RegistryKeyGuard& operator=(const RegistryKeyGuard&) = delete;

private:
    HKEY root_;
    std::wstring subkey_;
    bool existed_;
};

// A value's bytes exactly as stored, with its type; nullopt when the key or
// the value is missing.
std::optional<std::vector<BYTE>> registryData(HKEY root, const std::wstring& subkey, const std::wstring& name,
                                              DWORD& type, REGSAM view = 0);
// A string value (REG_SZ or REG_EXPAND_SZ, up to its first NUL), or nullopt
// when the key or the value is missing or holds another type. view:
// KEY_WOW64_64KEY, KEY_WOW64_32KEY or 0 for this program's own.
std::optional<std::wstring> registryString(HKEY root, const std::wstring& subkey, const std::wstring& name,
                                           REGSAM view = 0);
std::optional<DWORD> registryDword(HKEY root, const std::wstring& subkey, const std::wstring& name,
                                   REGSAM view = 0);
bool registryKeyExists(HKEY root, const std::wstring& subkey, REGSAM view = 0);

bool fileExists(const std::wstring& path);
// Creates a file with this content (replacing one that exists).
bool writeFile(const std::wstring& path, const std::string& content);

// The LCD SDK registration the applet looks up, pointed at a library of the
// tests' choosing for the life of the object.
class LcdRegistration {
public:
    LcdRegistration();
    void useLibrary(const std::wstring& path);
    void useEmulator() { useLibrary(binFile(L"LcdEmulator.dll")); }
    // A value of any type and size, for registrations that are not quite right.
    void setRaw(DWORD type, const void* data, DWORD size) { value_.setRaw(type, data, size); }
    void remove() { value_.remove(); }

private:
    RegistryValue value_;
};

// One call recorded by the LCD emulator's log.
struct EmulatorCall {
    double timeMs = 0;
    std::string call;
    std::string rest;
};
std::vector<EmulatorCall> readEmulatorLog(const std::wstring& path);
// The LCD emulator registered for this process's children and itself, in
// script mode, accepting, and logging into a fresh folder.
class ScriptedLcd {
public:
    explicit ScriptedLcd(const std::wstring& tag);
    const TempDir& dir() const { return dir_; }
    std::wstring logPath() const { return dir_.file(L"lcd.log"); }
    // The logged calls of one kind ("init", "update", ...), or all.
    std::vector<EmulatorCall> calls(const std::string& name = {}) const;
    LcdRegistration& registration() { return lcd_; }

private:
    LcdRegistration lcd_;
    TempDir dir_;
    EnvVar mode_;
    EnvVar init_;
    EnvVar log_;
};

// Milliseconds since 1601 on the clock the emulator logs with.
double preciseSystemTimeMs();

// A process started for a test; killed on destruction if it still runs.
class ChildProcess {
public:
    ChildProcess(const std::wstring& program, const std::wstring& arguments);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    DWORD id() const { return id_; }
    bool running() const;
    // The exit code, or nullopt when it has not ended within the time.
    std::optional<DWORD> wait(DWORD timeoutMs);
    void kill();

private:
    Tiravo::UniqueHandle process_;
    DWORD id_ = 0;
};

// A top-level window with this caption, of process pid (0: any process),
// appearing within the time; null if none did.
HWND waitForWindow(DWORD pid, const std::wstring& caption, DWORD timeoutMs);
// A top-level window of this class of process pid, shown or hidden,
// appearing within the time; null if none did.
HWND waitForWindowOfClass(DWORD pid, const std::wstring& windowClass, DWORD timeoutMs);
// The text of a message box.
std::wstring messageBoxText(HWND box);
// Presses a dialog button (IDOK, IDCANCEL, ...).
void pressButton(HWND dialog, int id);

// What a message box showed before a test pressed its button.
struct SeenBox {
    std::wstring caption;
    std::wstring text;
};

// Watches this process for a message box with a caption from another thread
// and presses its button, so code under test that shows a box never blocks.
class BoxWatcher {
public:
    BoxWatcher(std::wstring caption, int button = IDOK, DWORD timeoutMs = 20000);
    ~BoxWatcher();
    BoxWatcher(const BoxWatcher&) = delete;
    BoxWatcher& operator=(const BoxWatcher&) = delete;
    // Waits for the watcher to finish; what it saw, if it saw a box.
    std::optional<SeenBox> result();

private:
    static DWORD WINAPI threadMain(void* self);
    std::wstring caption_;
    int button_;
    DWORD timeoutMs_;
    std::optional<SeenBox> seen_;
    Tiravo::UniqueHandle thread_;
};

// The console display state's setting, {6FE69556-704A-47A0-8F24-C28D936FDA47},
// written out here as Windows documents it.
inline constexpr GUID consoleDisplayStateGuid = {
    0x6fe69556, 0x704a, 0x47a0, {0x8f, 0x24, 0xc2, 0x8d, 0x93, 0x6f, 0xda, 0x47}};

// The record Windows hands with PBT_POWERSETTINGCHANGE: the setting, the
// length of its data, then the data (here one DWORD).
struct PowerSettingRecord {
    POWERBROADCAST_SETTING setting;
    DWORD rest;
};
// The console display state: 0 off, 1 on, 2 dimmed.
inline PowerSettingRecord displayStateRecord(DWORD state, const GUID& guid = consoleDisplayStateGuid,
                                             DWORD length = sizeof(DWORD)) {
    PowerSettingRecord record{};
    record.setting.PowerSetting = guid;
    record.setting.DataLength = length;
    std::memcpy(record.setting.Data, &state, sizeof state);
    return record;
}

}  // namespace testsupport
