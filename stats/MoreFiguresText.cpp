#include "MoreFiguresText.h"

#include <algorithm>
#include <cmath>
#include <cwchar>

std::wstring rateText(uint64_t bytesPerSecond) {
    static const wchar_t* const units[] = {L"KB/s", L"MB/s", L"GB/s", L"TB/s", L"PB/s", L"EB/s"};
    wchar_t text[32];
    if (bytesPerSecond < 1000) {
        std::swprintf(text, 32, L"%u B/s", static_cast<unsigned>(bytesPerSecond));
        return text;
    }
    double unit = 1024.0;
    for (size_t k = 0; k < std::size(units); ++k, unit *= 1024.0) {
        const double value = static_cast<double>(bytesPerSecond) / unit;
        const long long tenths = std::llround(value * 10.0);
        if (tenths < 100) {
            std::swprintf(text, 32, L"%lld.%lld %ls", tenths / 10, tenths % 10, units[k]);
            return text;
        }
        const long long whole = std::llround(value);
        if (whole < 1000 || k + 1 == std::size(units)) {
            std::swprintf(text, 32, L"%lld %ls", whole, units[k]);
            return text;
        }
    }
    return L"";
}

std::wstring uptimeText(uint64_t milliseconds) {
    const uint64_t seconds = milliseconds / 1000;
    const uint64_t days = seconds / 86400;
    const unsigned hours = static_cast<unsigned>(seconds / 3600 % 24);
    const unsigned minutes = static_cast<unsigned>(seconds / 60 % 60);
    const unsigned secs = static_cast<unsigned>(seconds % 60);
    wchar_t text[48];
    if (days == 0)
        std::swprintf(text, 48, L"%u:%02u:%02u", hours, minutes, secs);
    else
        std::swprintf(text, 48, L"%llu d %02u:%02u:%02u", static_cast<unsigned long long>(days), hours, minutes,
                      secs);
    return text;
}

std::wstring programName(const wchar_t* text, size_t length) {
    if (!text || length == 0) return L"?";
    std::wstring name;
    const size_t shown = std::min(length, maxNameLength);
    name.reserve(shown + 1);
    for (size_t i = 0; i < shown; ++i) name += text[i] < 0x20 || text[i] == 0x7F ? L'?' : text[i];
    if (length > maxNameLength) {
        name.back() = L'\x2026';
        // Never half of a surrogate pair: the ellipsis stands for the whole character.
        if (name.size() >= 2 && name[name.size() - 2] >= 0xD800 && name[name.size() - 2] <= 0xDBFF)
            name.erase(name.size() - 2, 1);
    }
    return name;
}

std::wstring shareText(int32_t tenths) {
    if (tenths < 0) tenths = 0;
    wchar_t text[24];
    std::swprintf(text, 24, L"%d.%d %%", tenths / 10, tenths % 10);
    return text;
}
