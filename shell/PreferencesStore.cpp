#include "PreferencesStore.h"

#include "ScopedWin.h"
#include "SensorSources.h"

#include <windows.h>

#include <wincrypt.h>

#include <optional>
#include <vector>

namespace {

// The value names are the stored format: renaming one loses a user's setting.
constexpr wchar_t warningColoursName[] = L"WarningColours";
constexpr wchar_t cpuTemperatureName[] = L"CpuTemperature";
constexpr wchar_t gpuTemperatureName[] = L"GpuTemperature";
constexpr wchar_t cpuLoadName[] = L"CpuLoad";
constexpr wchar_t memoryName[] = L"Memory";
constexpr wchar_t videoMemoryName[] = L"VideoMemory";
constexpr wchar_t temperatureUnitName[] = L"TemperatureUnit";
constexpr wchar_t gpuCardName[] = L"GpuCard";
constexpr wchar_t clock24HourName[] = L"Clock24Hour";
constexpr wchar_t localDateName[] = L"LocalDate";
constexpr wchar_t sensorSourceName[] = L"SensorSource";
constexpr wchar_t webServerPortName[] = L"WebServerPort";
constexpr wchar_t webServerUserName[] = L"WebServerUser";
// Protected with the user's own key (CryptProtectData): never in the clear.
constexpr wchar_t webServerPasswordName[] = L"WebServerPassword";

// A card identity is short; anything longer is not one of ours.
constexpr DWORD maxCardChars = 512;

std::optional<DWORD> readDword(HKEY key, const std::wstring& name) {
    DWORD type = 0;
    DWORD value = 0;
    DWORD size = sizeof(value);
    if (RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS)
        return std::nullopt;
    if (type != REG_DWORD || size != sizeof(value)) return std::nullopt;
    return value;
}

std::optional<std::wstring> readText(HKEY key, const wchar_t* name) {
    std::vector<wchar_t> buffer(maxCardChars + 1);
    DWORD type = 0;
    DWORD size = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size) != ERROR_SUCCESS)
        return std::nullopt;
    if (type != REG_SZ) return std::nullopt;
    std::wstring text(buffer.data(), size / sizeof(wchar_t));
    return text.substr(0, text.find(L'\0'));
}

void readFlag(HKEY key, const wchar_t* name, bool& flag) {
    if (auto value = readDword(key, name); value && *value <= 1) flag = *value == 1;
}

template <typename Enum>
void readChoice(HKEY key, const wchar_t* name, Enum last, Enum& choice) {
    if (auto value = readDword(key, name); value && *value <= static_cast<DWORD>(last)) choice = static_cast<Enum>(*value);
}

// A pair is taken whole or not at all: a warm above its hot means neither is ours.
void readThresholds(HKEY key, const wchar_t* name, uint32_t max, Thresholds& thresholds) {
    std::wstring base = name;
    auto warm = readDword(key, base + L"Warm");
    auto hot = readDword(key, base + L"Hot");
    Thresholds read = thresholds;
    if (warm) read.warm = *warm;
    if (hot) read.hot = *hot;
    if (read.warm >= 1 && read.warm <= read.hot && read.hot <= max) thresholds = read;
}

void freeLocal(BYTE* bytes) { LocalFree(bytes); }
using LocalBytes = Tiravo::UniqueResource<Tiravo::NullIsEmpty<BYTE*, freeLocal>>;

// The password as stored: protected for this user on this machine; empty
// when there is none or it cannot be unprotected (another user's, a copied
// key), which is a password to enter again.
std::wstring readPassword(HKEY key) {
    DWORD type = 0, size = 0;
    if (RegQueryValueExW(key, webServerPasswordName, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        type != REG_BINARY || size == 0 || size > 64 * 1024)
        return {};
    std::vector<BYTE> stored(size);
    if (RegQueryValueExW(key, webServerPasswordName, nullptr, &type, stored.data(), &size) != ERROR_SUCCESS) return {};
    DATA_BLOB in{size, stored.data()}, out{};
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) return {};
    LocalBytes owned(out.pbData);
    std::wstring password;
    if (out.cbData % sizeof(wchar_t) == 0 && out.cbData <= maxCardChars * sizeof(wchar_t))
        password.assign(reinterpret_cast<const wchar_t*>(out.pbData), out.cbData / sizeof(wchar_t));
    SecureZeroMemory(out.pbData, out.cbData);
    return password;
}

bool writePassword(HKEY key, const std::wstring& password) {
    if (password.empty()) {
        LSTATUS removed = RegDeleteValueW(key, webServerPasswordName);
        return removed == ERROR_SUCCESS || removed == ERROR_FILE_NOT_FOUND;
    }
    DATA_BLOB in{static_cast<DWORD>(password.size() * sizeof(wchar_t)),
                 reinterpret_cast<BYTE*>(const_cast<wchar_t*>(password.data()))};
    DATA_BLOB out{};
    if (!CryptProtectData(&in, L"Pendravine", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) return false;
    LocalBytes owned(out.pbData);
    return RegSetValueExW(key, webServerPasswordName, 0, REG_BINARY, out.pbData, out.cbData) == ERROR_SUCCESS;
}

bool writeDword(HKEY key, const std::wstring& name, DWORD value) {
    return RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value)) ==
           ERROR_SUCCESS;
}

bool writeThresholds(HKEY key, const wchar_t* name, const Thresholds& thresholds) {
    std::wstring base = name;
    return writeDword(key, base + L"Warm", thresholds.warm) && writeDword(key, base + L"Hot", thresholds.hot);
}

bool writeText(HKEY key, const wchar_t* name, const std::wstring& text) {
    DWORD bytes = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), bytes) == ERROR_SUCCESS;
}

}  // namespace

Preferences readPreferences() {
    Preferences preferences;
    Tiravo::UniqueKey key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, preferencesKeyPath, 0, KEY_QUERY_VALUE, key.put()) != ERROR_SUCCESS)
        return preferences;

    readFlag(key.get(), warningColoursName, preferences.warningColours);
    readThresholds(key.get(), cpuTemperatureName, maxTemperatureThreshold, preferences.cpuTemperature);
    readThresholds(key.get(), gpuTemperatureName, maxTemperatureThreshold, preferences.gpuTemperature);
    readThresholds(key.get(), cpuLoadName, maxPercentThreshold, preferences.cpuLoad);
    readThresholds(key.get(), memoryName, maxPercentThreshold, preferences.memory);
    readThresholds(key.get(), videoMemoryName, maxPercentThreshold, preferences.videoMemory);
    readChoice(key.get(), temperatureUnitName, TemperatureUnit::Fahrenheit, preferences.temperatureUnit);
    if (auto card = readText(key.get(), gpuCardName)) preferences.gpuCard = *card;
    readFlag(key.get(), clock24HourName, preferences.clock24Hour);
    readFlag(key.get(), localDateName, preferences.localDate);
    if (auto value = readDword(key.get(), sensorSourceName);
        value && (*value == static_cast<DWORD>(SensorSource::Automatic) || sourceEntry(static_cast<SensorSource>(*value))))
        preferences.sensorSource = static_cast<SensorSource>(*value);
    if (auto port = readDword(key.get(), webServerPortName); port && *port >= 1 && *port <= 65535)
        preferences.webServer.port = *port;
    if (auto user = readText(key.get(), webServerUserName)) preferences.webServer.user = *user;
    preferences.webServer.password = readPassword(key.get());
    return preferences;
}

bool writePreferences(const Preferences& preferences) {
    Tiravo::UniqueKey key;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, preferencesKeyPath, 0, nullptr, 0, KEY_SET_VALUE, nullptr, key.put(),
                        nullptr) != ERROR_SUCCESS)
        return false;
    HKEY k = key.get();
    return writeDword(k, warningColoursName, preferences.warningColours ? 1 : 0) &&
           writeThresholds(k, cpuTemperatureName, preferences.cpuTemperature) &&
           writeThresholds(k, gpuTemperatureName, preferences.gpuTemperature) &&
           writeThresholds(k, cpuLoadName, preferences.cpuLoad) && writeThresholds(k, memoryName, preferences.memory) &&
           writeThresholds(k, videoMemoryName, preferences.videoMemory) &&
           writeDword(k, temperatureUnitName, static_cast<DWORD>(preferences.temperatureUnit)) &&
           writeText(k, gpuCardName, preferences.gpuCard.substr(0, maxCardChars)) &&
           writeDword(k, clock24HourName, preferences.clock24Hour ? 1 : 0) &&
           writeDword(k, localDateName, preferences.localDate ? 1 : 0) &&
           writeDword(k, sensorSourceName, static_cast<DWORD>(preferences.sensorSource)) &&
           writeDword(k, webServerPortName, preferences.webServer.port) &&
           writeText(k, webServerUserName, preferences.webServer.user.substr(0, maxCardChars)) &&
           writePassword(k, preferences.webServer.password.substr(0, maxCardChars));
}
