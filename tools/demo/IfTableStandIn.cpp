// Made-up network counters for tools/run.sh --demo, whose machine may carry
// no traffic the page counts: the adapter table the applet reads, with one
// Ethernet adapter that is up and whose byte counters grow at slowly
// drifting rates. DemoFigures puts it beside its copy of the applet as
// iphlpapi.dll; run.sh lets that copy take it before the system's.
#include <winsock2.h>
#include <ws2ipdef.h>
#include <windows.h>
#include <iphlpapi.h>

#include <cmath>
#include <cwchar>

namespace {

double drift(double seconds, double lo, double hi, double period) {
    double a = std::sin(seconds * 6.283185 / period), b = std::sin(seconds * 6.283185 / (period * 0.41) + 2.0);
    return lo + (hi - lo) * (0.5 + 0.35 * a + 0.15 * b);
}

// Bytes so far at a drifting rate, in one-second steps.
ULONG64 total(double seconds, double lo, double hi, double period) {
    double sum = 0;
    for (double t = 0; t < seconds; t += 1.0) sum += drift(t, lo, hi, period) * std::fmin(1.0, seconds - t);
    return static_cast<ULONG64>(sum);
}

const ULONGLONG started = GetTickCount64();

}  // namespace

extern "C" {

__declspec(dllexport) DWORD WINAPI GetIfTable2(PMIB_IF_TABLE2* table) {
    if (!table) return ERROR_INVALID_PARAMETER;
    auto* t = static_cast<MIB_IF_TABLE2*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(MIB_IF_TABLE2)));
    if (!t) return ERROR_NOT_ENOUGH_MEMORY;
    const double seconds = static_cast<double>(GetTickCount64() - started) / 1000.0;
    MIB_IF_ROW2& row = t->Table[0];
    t->NumEntries = 1;
    row.InterfaceLuid.Value = 0x0006000001000000ull;
    row.InterfaceIndex = 1;
    std::wcscpy(row.Alias, L"Demo Ethernet");
    std::wcscpy(row.Description, L"Demo Ethernet");
    row.Type = IF_TYPE_ETHERNET_CSMACD;
    row.OperStatus = IfOperStatusUp;
    row.InterfaceAndOperStatusFlags.HardwareInterface = TRUE;
    row.InOctets = total(seconds, 20e3, 9e6, 37.0);   // a download now and then
    row.OutOctets = total(seconds, 5e3, 600e3, 23.0);
    *table = t;
    return NO_ERROR;
}

__declspec(dllexport) void WINAPI FreeMibTable(void* memory) {
    if (memory) HeapFree(GetProcessHeap(), 0, memory);
}

}  // extern "C"
