#pragma once
// The texts the More figures page prints: rates, the uptime, shares and
// program names, formatted the same on every machine.

#include <cstddef>
#include <cstdint>
#include <string>

// "0 B/s", "512 B/s", "1.5 KB/s", "15 KB/s", "2.0 MB/s", "1.1 GB/s": at
// most three digits, one decimal below ten, units of 1024.
std::wstring rateText(uint64_t bytesPerSecond);

// "12:05:09" under a day, "3 d 04:05:09" from one on.
std::wstring uptimeText(uint64_t milliseconds);

// A program name as the page can show it: control characters as '?', at
// most maxNameLength UTF-16 units (an ellipsis marks a cut, which never
// parts a surrogate pair), "?" for none.
constexpr size_t maxNameLength = 40;
std::wstring programName(const wchar_t* text, size_t length);

// "12.5 %" from tenths.
std::wstring shareText(int32_t tenths);
