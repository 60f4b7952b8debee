#pragma once
// The registry the startup settings live in, saved before a test and put back
// after it: the current user's Run value and the installation key.

#include "TestSupport.h"

#include <optional>
#include <string>
#include <vector>

class StartupRegistry {
public:
    static constexpr const wchar_t* runKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
    static constexpr const wchar_t* installKey = L"Software\\Pendravine";

    StartupRegistry() {
        run.remove();
        installDir.remove();
    }

    std::optional<std::wstring> runValue() const {
        return testsupport::registryString(HKEY_CURRENT_USER, runKey, L"Pendravine");
    }

    // The Run value exactly as stored, and its type.
    std::optional<std::vector<BYTE>> runData(DWORD& type) const {
        return testsupport::registryData(HKEY_CURRENT_USER, runKey, L"Pendravine", type);
    }

    // Makes folder (inside the test's temporary folder unless absolute) an
    // installation with a stand-in executable; answers the executable's path.
    std::wstring install(const std::wstring& name = L"Pendravine") {
        std::wstring dir = folder.file(name);
        CreateDirectoryW(dir.c_str(), nullptr);
        std::wstring executable = dir + L"\\Pendravine.exe";
        testsupport::writeFile(executable, "MZ");
        installDir.setString(dir);
        return executable;
    }

    testsupport::RegistryKeyGuard installKeyGuard{HKEY_LOCAL_MACHINE, installKey};
    testsupport::RegistryValue run{HKEY_CURRENT_USER, runKey, L"Pendravine"};
    testsupport::RegistryValue installDir{HKEY_LOCAL_MACHINE, installKey, L"InstallDir"};
    testsupport::TempDir folder{L"install"};
};
