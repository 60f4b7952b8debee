#include "SettingsStore.h"

#include "ScopedWin.h"
#include "TextUtil.h"

#include <limits>
#include <vector>

namespace {

constexpr wchar_t runKeyPath[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr wchar_t runValueName[] = L"Pendravine";
constexpr wchar_t installKeyPath[] = L"Software\\Pendravine";
constexpr wchar_t installDirValueName[] = L"InstallDir";
constexpr wchar_t executableName[] = L"\\Pendravine.exe";
constexpr wchar_t delayOption[] = L"-delay";

constexpr size_t length(const wchar_t* text) {
    size_t n = 0;
    while (text[n]) ++n;
    return n;
}

// The longest folder the installer leaves in "InstallDir".
constexpr size_t maxFolderChars = MAX_PATH - 1;
// The longest Run value the program writes: quoted path, " -delay", three digits.
constexpr size_t maxRunValueChars = 1 + maxFolderChars + length(executableName) + 1 + 1 + length(delayOption) + 3;

enum class ReadResult { Read, Absent, Failed };

// Reads a string value of at most maxChars characters. Longer values and
// values of other types are unreadable. The text ends at its first NUL, so a
// value with or without a terminating NUL reads the same.
ReadResult readString(HKEY key, const wchar_t* name, size_t maxChars, std::wstring& text) {
    std::vector<wchar_t> buffer(maxChars + 1);
    DWORD type = 0;
    DWORD size = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
    LSTATUS status = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size);
    if (status == ERROR_FILE_NOT_FOUND) return ReadResult::Absent;
    if (status != ERROR_SUCCESS) return ReadResult::Failed;
    if (type != REG_SZ && type != REG_EXPAND_SZ) return ReadResult::Failed;
    std::wstring value(buffer.data(), size / sizeof(wchar_t));
    text = value.substr(0, value.find(L'\0'));
    return ReadResult::Read;
}

// Closes the key and says whether that worked.
bool close(Tiravo::UniqueKey& key) { return RegCloseKey(key.release()) == ERROR_SUCCESS; }

}  // namespace

uint32_t startupDelayFromCommandLine(const std::wstring& commandLine) {
    size_t at = commandLine.find(delayOption);
    if (at == std::wstring::npos) return 0;
    std::wstring digits = commandLine.substr(at + length(delayOption));
    if (!Tiravo::isNumber(digits, false)) return 0;
    uint64_t seconds = 0;
    for (wchar_t c : digits) {
        seconds = seconds * 10 + static_cast<uint64_t>(c - L'0');
        if (seconds > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return 0;
    }
    return static_cast<uint32_t>(seconds);
}

std::wstring startupCommandLine(const std::wstring& executable, uint32_t delaySeconds) {
    std::wstring commandLine = L"\"" + executable + L"\"";
    if (delaySeconds != 0) commandLine += L" " + std::wstring(delayOption) + std::to_wstring(delaySeconds);
    return commandLine;
}

bool readStartupSettings(bool& startWithWindows, uint32_t& delaySeconds) {
    Tiravo::UniqueKey key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, runKeyPath, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, key.put()) !=
        ERROR_SUCCESS)
        return false;
    std::wstring commandLine;
    ReadResult read = readString(key.get(), runValueName, maxRunValueChars, commandLine);
    if (read == ReadResult::Failed) return false;
    startWithWindows = read == ReadResult::Read;
    delaySeconds = startupDelayFromCommandLine(commandLine);
    return close(key);
}

bool getInstalledExecutablePath(std::wstring& path) {
    Tiravo::UniqueKey key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, installKeyPath, 0, KEY_QUERY_VALUE, key.put()) != ERROR_SUCCESS)
        return false;
    std::wstring folder;
    if (readString(key.get(), installDirValueName, maxFolderChars, folder) != ReadResult::Read) return false;
    if (!close(key)) return false;

    std::wstring executable = folder + executableName;
    Tiravo::UniqueFileHandle file(CreateFileW(executable.c_str(), GENERIC_READ,
                                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    path = executable;
    return true;
}

bool writeStartupSettings(bool startWithWindows, uint32_t delaySeconds) {
    Tiravo::UniqueKey key;
    if (startWithWindows) {
        // Not installed: the Run value stays exactly as it was.
        std::wstring executable;
        if (!getInstalledExecutablePath(executable)) return false;
        // A profile without a Run key yet gets one.
        if (RegCreateKeyExW(HKEY_CURRENT_USER, runKeyPath, 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr,
                            key.put(), nullptr) != ERROR_SUCCESS)
            return false;
        std::wstring commandLine = startupCommandLine(executable, delaySeconds);
        // REG_SZ data ends in its NUL: not every reader of the Run list adds one.
        auto bytes = static_cast<DWORD>((commandLine.size() + 1) * sizeof(wchar_t));
        if (RegSetValueExW(key.get(), runValueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(commandLine.c_str()),
                           bytes) != ERROR_SUCCESS)
            return false;
        return close(key);
    }

    LSTATUS opened = RegOpenKeyExW(HKEY_CURRENT_USER, runKeyPath, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, key.put());
    // No Run key, so no value to delete.
    if (opened == ERROR_FILE_NOT_FOUND) return true;
    if (opened != ERROR_SUCCESS) return false;
    LSTATUS deleted = RegDeleteValueW(key.get(), runValueName);
    if (deleted != ERROR_SUCCESS && deleted != ERROR_FILE_NOT_FOUND) return false;
    return close(key);
}
