#include "ProcessResources.h"

#include <windows.h>
#include <psapi.h>
#include <winternl.h>

namespace {

uint64_t readPrivateBytes() {
    PROCESS_MEMORY_COUNTERS_EX memory{};
    memory.cb = sizeof memory;
    if (!GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory),
                              sizeof memory))
        return 0;
    // Wine leaves PrivateUsage 0 but fills the commit charge, which is the same.
    return memory.PrivateUsage ? memory.PrivateUsage : memory.PagefileUsage;
}

// Wine answers no count of a process's handles, and its system-wide handle
// list (NtQuerySystemInformation class 16) is no way out: asked while any
// program of the prefix is starting, Wine 8's server reads past its heap and
// dies. So the handles are counted by value: Wine gives each new handle the
// lowest free value (a multiple of four), so open handles lie in one dense
// range with the holes closing left; every value up to a run of 1024 unused
// ones past the last open handle is asked about (a handle beyond a longer
// hole is missed), and only this process's own table is read. One probe is
// one small request to the server.
constexpr uintptr_t handleStep = 4;
constexpr uintptr_t unusedRunToEnd = 1024;

uint32_t handlesByValue() {
    uint32_t count = 0;
    uintptr_t unused = 0;
    for (uintptr_t value = handleStep; unused < unusedRunToEnd; value += handleStep) {
        DWORD flags = 0;
        if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) {
            ++count;
            unused = 0;
        } else {
            ++unused;
        }
    }
    return count;
}

// The GDI handle table the process environment block points to (x64 offset
// 0xF8): Wine keeps one per process and leaves the owner 0.
struct GdiEntry {
    UINT64 object;
    USHORT processId;
    USHORT lockCount;
    USHORT unique;
    UCHAR type;
    UCHAR flags;
    UINT64 user;
};
static_assert(sizeof(GdiEntry) == 24);

uint32_t gdiFromHandleTable() {
    using Query = NTSTATUS(NTAPI*)(HANDLE, PROCESSINFOCLASS, void*, ULONG, ULONG*);
    auto query = reinterpret_cast<Query>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationProcess")));
    PROCESS_BASIC_INFORMATION basic{};
    if (!query || query(GetCurrentProcess(), ProcessBasicInformation, &basic, sizeof basic, nullptr) != 0) return 0;
    const auto* peb = reinterpret_cast<const BYTE*>(basic.PebBaseAddress);
    const auto* table = *reinterpret_cast<const GdiEntry* const*>(peb + 0xF8);
    if (!table) return 0;
    const auto self = static_cast<USHORT>(GetCurrentProcessId());
    uint32_t count = 0;
    for (int i = 0; i < 0x10000; ++i)
        if (table[i].type && (table[i].processId == 0 || table[i].processId == self)) ++count;
    return count;
}

BOOL CALLBACK countChild(HWND, LPARAM count) {
    ++*reinterpret_cast<uint32_t*>(count);
    return TRUE;
}

BOOL CALLBACK countWindow(HWND window, LPARAM count) {
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == GetCurrentProcessId()) {
        ++*reinterpret_cast<uint32_t*>(count);
        EnumChildWindows(window, countChild, count);
    }
    return TRUE;
}

uint32_t windows() {
    uint32_t count = 0;
    EnumWindows(countWindow, reinterpret_cast<LPARAM>(&count));
    return count;
}

}  // namespace

ProcessResources ProcessResources::now() {
    ProcessResources r;
    r.privateBytes = readPrivateBytes();
    DWORD handles = 0;
    if (GetProcessHandleCount(GetCurrentProcess(), &handles) && handles) r.handles = handles;
    if (!r.handles) r.handles = handlesByValue();
    r.gdiObjects = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    if (!r.gdiObjects) r.gdiObjects = gdiFromHandleTable();
    r.userObjects = GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS);
    if (!r.userObjects) r.userObjects = windows();
    return r;
}
