// Made-up disk counters for tools/run.sh --demo, where the system has none:
// the few performance-data entry points the applet calls, answering for the
// two physical-disk byte counters with totals that grow at a slowly drifting
// rate. DemoFigures puts it beside a copy of the applet as pdh.dll.
#include "PdhRawCounter.h"

#include <windows.h>

#include <cmath>
#include <cstdint>
#include <cwchar>

namespace {

double drift(double seconds, double lo, double hi, double period) {
    double a = std::sin(seconds * 6.283185 / period), b = std::sin(seconds * 6.283185 / (period * 0.37) + 1.0);
    return lo + (hi - lo) * (0.5 + 0.35 * a + 0.15 * b);
}

// Bytes so far at a rate that drifts: the integral in one-second steps.
LONGLONG total(double seconds, double lo, double hi, double period) {
    double sum = 0;
    for (double t = 0; t < seconds; t += 1.0) sum += drift(t, lo, hi, period) * std::fmin(1.0, seconds - t);
    return static_cast<LONGLONG>(sum);
}

const ULONGLONG started = GetTickCount64();
int queries = 0;

}  // namespace

extern "C" {

__declspec(dllexport) LONG WINAPI PdhOpenQueryW(LPCWSTR, DWORD_PTR, HANDLE* query) {
    *query = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(++queries));
    return 0;
}

__declspec(dllexport) LONG WINAPI PdhAddEnglishCounterW(HANDLE, LPCWSTR path, DWORD_PTR, HANDLE* counter) {
    *counter = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(std::wcsstr(path, L"Write") ? 2 : 1));
    return 0;
}

__declspec(dllexport) LONG WINAPI PdhCollectQueryData(HANDLE) { return 0; }

__declspec(dllexport) LONG WINAPI PdhGetRawCounterValue(HANDLE counter, DWORD* type, RawCounter* value) {
    const double seconds = static_cast<double>(GetTickCount64() - started) / 1000.0;
    if (type) *type = 0;
    *value = RawCounter{};
    value->FirstValue = reinterpret_cast<INT_PTR>(counter) == 2 ? total(seconds, 20e3, 6e6, 29.0)
                                                                 : total(seconds, 100e3, 40e6, 43.0);
    return 0;
}

__declspec(dllexport) LONG WINAPI PdhCloseQuery(HANDLE) { return 0; }

}  // extern "C"
