// Counts this process's handles over and over for some seconds, as the soak
// and the benchmarks do, while the caller keeps starting other programs in
// the same prefix. With --system-list it asks for the system-wide handle list
// instead (NtQuerySystemInformation class 16), the request Wine 8's server
// does not survive while a program of the prefix is starting.
//   HandleCountLoop.exe SECONDS [--system-list]
// Prints the rounds made and the last count; exits 1 when a count was 0.
#include "ProcessResources.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct HandleEntry {
    ULONG processId;
    BYTE objectType;
    BYTE flags;
    USHORT handle;
    void* object;
    ACCESS_MASK access;
};

uint32_t handlesFromSystemList() {
    using Query = LONG(NTAPI*)(ULONG, void*, ULONG, ULONG*);
    auto query = reinterpret_cast<Query>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
    if (!query) return 0;
    std::vector<BYTE> buffer(1 << 16);
    for (int attempt = 0; attempt < 12; ++attempt) {
        ULONG needed = 0;
        LONG status = query(16, buffer.data(), static_cast<ULONG>(buffer.size()), &needed);
        if (status == static_cast<LONG>(0xC0000004L)) {  // buffer too small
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

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: HandleCountLoop SECONDS [--system-list]\n");
        return 2;
    }
    const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(std::atof(argv[1]) * 1000);
    const bool systemList = argc > 2 && std::strcmp(argv[2], "--system-list") == 0;
    unsigned long rounds = 0;
    uint32_t count = 0, least = UINT32_MAX;
    do {
        count = systemList ? handlesFromSystemList() : ProcessResources::now().handles;
        if (count < least) least = count;
        ++rounds;
    } while (GetTickCount64() < end);
    std::printf("%lu rounds, %u handles (least %u)\n", rounds, count, least);
    return least > 0 ? 0 : 1;
}
