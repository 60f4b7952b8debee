#pragma once
// Timing helpers shared by the benchmarks.

#include <windows.h>

#include <algorithm>
#include <vector>

namespace timing {

// Microseconds of the performance counter.
inline double nowUs() {
    static const LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) * 1e6 / static_cast<double>(frequency.QuadPart);
}

inline double nowMs() { return nowUs() / 1000.0; }

inline double median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace timing
