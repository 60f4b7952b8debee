#include "ProgramRunning.h"

#include "ScopedWin.h"

#include <windows.h>

#include <tlhelp32.h>

bool programRunning(const wchar_t* const* exeNames, int count) {
    Tiravo::UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot || snapshot.get() == INVALID_HANDLE_VALUE) {
        snapshot.release();
        return false;
    }
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry))
        for (int i = 0; i < count; ++i)
            if (lstrcmpiW(entry.szExeFile, exeNames[i]) == 0) return true;
    return false;
}
