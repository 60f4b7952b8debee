#include "StartDelay.h"

#include <limits>

int64_t startDelayMs(const std::wstring& commandLine) {
    static const std::wstring option = L"-delay";
    size_t at = commandLine.find(option);
    if (at == std::wstring::npos) return 0;

    const wchar_t* p = commandLine.c_str() + at + option.size();
    // The white space wcstol skips.
    while (*p == L' ' || (*p >= L'\t' && *p <= L'\r')) ++p;
    bool negative = false;
    if (*p == L'+' || *p == L'-') negative = *p++ == L'-';
    if (*p < L'0' || *p > L'9') return 0;

    int64_t seconds = 0;
    for (; *p >= L'0' && *p <= L'9'; ++p) {
        seconds = seconds * 10 + (*p - L'0');
        if (seconds > std::numeric_limits<int32_t>::max()) return 0;
    }
    if (negative) return 0;
    return seconds * 1000;
}

