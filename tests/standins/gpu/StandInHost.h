#pragma once
// The host's side of the GPU stand-ins (tests, the benchmark): creates the
// shared block, names it in this process's environment, and copies stand-in
// DLLs under their vendor names into folders such as the system folder,
// removing them again.

#include "GpuStandIn.h"

#include <windows.h>

#include <string>
#include <vector>

namespace gpustandin {

class StandInHost {
public:
    StandInHost() {
        name = L"PendravineGpuStandIn-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
               std::to_wstring(GetTickCount64());
        mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(Block), name.c_str());
        if (mapping) view = static_cast<Block*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(Block)));
        wchar_t old[128];
        DWORD n = GetEnvironmentVariableW(blockVariable, old, 128);
        if (n > 0 && n < 128) oldVariable = old;
        SetEnvironmentVariableW(blockVariable, name.c_str());
    }

    ~StandInHost() {
        removeAll();
        SetEnvironmentVariableW(blockVariable, oldVariable.empty() ? nullptr : oldVariable.c_str());
        if (view) UnmapViewOfFile(view);
        if (mapping) CloseHandle(mapping);
    }

    StandInHost(const StandInHost&) = delete;
    StandInHost& operator=(const StandInHost&) = delete;

    bool ready() const { return view != nullptr; }
    Block& block() { return *view; }

    static std::wstring systemFolder() {
        wchar_t path[MAX_PATH];
        UINT n = GetSystemDirectoryW(path, MAX_PATH);
        return std::wstring(path, n);
    }

    static std::wstring programFolder() {
        wchar_t path[MAX_PATH];
        DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
        std::wstring p(path, n);
        return p.substr(0, p.find_last_of(L"\\/"));
    }

    // Copies the built stand-in (beside the program) into folder as vendorName.
    bool install(const std::wstring& builtName, const std::wstring& vendorName,
                 const std::wstring& folder = systemFolder()) {
        std::wstring target = folder + L"\\" + vendorName;
        if (!CopyFileW((programFolder() + L"\\" + builtName).c_str(), target.c_str(), FALSE)) return false;
        installed.push_back(target);
        return true;
    }

    // Removes every copy made; false if one could not be removed (still loaded).
    bool removeAll() {
        bool all = true;
        for (const std::wstring& file : installed)
            if (!DeleteFileW(file.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND &&
                GetLastError() != ERROR_PATH_NOT_FOUND)
                all = false;
        installed.clear();
        return all;
    }

private:
    std::wstring name;
    std::wstring oldVariable;
    HANDLE mapping = nullptr;
    Block* view = nullptr;
    std::vector<std::wstring> installed;
};

}  // namespace gpustandin
