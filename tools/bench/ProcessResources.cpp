#include "ProcessResources.h"

#include <windows.h>
#include <psapi.h>
#include <winternl.h>

#include <vector>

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

// SystemHandleInformation (16): a count, then one entry per open handle.
struct HandleEntry {
    ULONG processId;
    BYTE objectType;
    BYTE flags;
    USHORT handle;
    void* object;
    ACCESS_MASK access;
};

uint32_t handlesFromSystemList() {
    using Query = NTSTATUS(NTAPI*)(ULONG, void*, ULONG, ULONG*);
    auto query = reinterpret_cast<Query>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
    if (!query) return 0;
    std::vector<BYTE> buffer(1 << 16);
    for (int attempt = 0; attempt < 12; ++attempt) {
        ULONG needed = 0;
        NTSTATUS status = query(16, buffer.data(), static_cast<ULONG>(buffer.size()), &needed);
        if (status == static_cast<NTSTATUS>(0xC0000004L)) {  // buffer too small
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (status != 0) return 0;
        ULONG count = *reinterpret_cast<const ULONG*>(buffer.data());
        const auto* entries = reinterpret_cast<const HandleEntry*>(buffer.data() + sizeof(void*));
        uint32_t mine = 0;
        for (ULONG i = 0; i < count; ++i)
            if (entries[i].processId == GetCurrentProcessId()) ++mine;
        return mine;
    }
    return 0;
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
    if (!r.handles) r.handles = handlesFromSystemList();
    r.gdiObjects = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    if (!r.gdiObjects) r.gdiObjects = gdiFromHandleTable();
    r.userObjects = GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS);
    if (!r.userObjects) r.userObjects = windows();
    return r;
}
