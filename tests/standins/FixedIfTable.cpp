// The network library for the system source's test, as iphlpapi.dll beside
// it: an adapter table with fixed counters, different in each direction and
// on each adapter, among adapters that must not count.
#include <winsock2.h>
#include <ws2ipdef.h>
#include <windows.h>
#include <iphlpapi.h>

#include <cwchar>
#include <iterator>

namespace {

struct Row {
    ULONG64 luid;
    IFTYPE type;
    IF_OPER_STATUS status;
    bool hardware, filter;
    ULONG64 in, out;
};

const Row rows[] = {
    {0x0006000001000000ull, IF_TYPE_ETHERNET_CSMACD, IfOperStatusUp, true, false, 1'000'000, 30'000},
    {0x00F4000002000000ull, 244, IfOperStatusUp, true, false, 5'000, 700},  // mobile broadband (CDMA)
    {0x0018000000000000ull, IF_TYPE_SOFTWARE_LOOPBACK, IfOperStatusUp, false, false, 999, 999},
    {0x0006000003000000ull, IF_TYPE_ETHERNET_CSMACD, IfOperStatusUp, true, true, 1'000'000, 30'000},
    {0x0047000004000000ull, IF_TYPE_IEEE80211, IfOperStatusDown, true, false, 77, 77},
};

}  // namespace

extern "C" {

__declspec(dllexport) DWORD WINAPI GetIfTable2(PMIB_IF_TABLE2* table) {
    if (!table) return ERROR_INVALID_PARAMETER;
    const SIZE_T size = sizeof(MIB_IF_TABLE2) + (std::size(rows) - 1) * sizeof(MIB_IF_ROW2);
    auto* t = static_cast<MIB_IF_TABLE2*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, size));
    if (!t) return ERROR_NOT_ENOUGH_MEMORY;
    t->NumEntries = static_cast<ULONG>(std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        MIB_IF_ROW2& row = t->Table[i];
        row.InterfaceLuid.Value = rows[i].luid;
        row.InterfaceIndex = static_cast<NET_IFINDEX>(i + 1);
        std::swprintf(row.Alias, std::size(row.Alias), L"Adapter %zu", i + 1);
        row.Type = rows[i].type;
        row.OperStatus = rows[i].status;
        row.InterfaceAndOperStatusFlags.HardwareInterface = rows[i].hardware;
        row.InterfaceAndOperStatusFlags.FilterInterface = rows[i].filter;
        row.InOctets = rows[i].in;
        row.OutOctets = rows[i].out;
    }
    *table = t;
    return NO_ERROR;
}

__declspec(dllexport) void WINAPI FreeMibTable(void* memory) {
    if (memory) HeapFree(GetProcessHeap(), 0, memory);
}

}  // extern "C"
