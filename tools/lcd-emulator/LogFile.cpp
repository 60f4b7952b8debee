#include "LogFile.h"

#include <cstdint>
#include <cstdio>

namespace LcdEmu {

void LogFile::open(const std::wstring& path) {
    // Sharing lets tests read and delete it, and other processes append.
    file_.reset(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
}

void LogFile::line(const std::string& text) {
    if (!file_) return;
    FILETIME now;
    GetSystemTimePreciseAsFileTime(&now);
    uint64_t ticks = (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    // Milliseconds since 1601 with three decimals, formatted from the integer
    // so the last digit is exact (a double cannot hold all of them).
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%llu.%03u ", static_cast<unsigned long long>(ticks / 10000),
                  static_cast<unsigned>(ticks % 10000 / 10));
    std::string out = stamp + text + "\n";

    // Append-only access alone is not atomic under Wine, so lines from two
    // processes overwrote each other: hold a lock on a byte far past any real
    // end (readers never reach it) while finding the end and writing.
    OVERLAPPED region{};
    region.OffsetHigh = 0x40000000;
    bool locked = LockFileEx(file_.get(), LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &region);
    LARGE_INTEGER end{};
    DWORD written = 0;
    if (SetFilePointerEx(file_.get(), end, nullptr, FILE_END))
        WriteFile(file_.get(), out.data(), static_cast<DWORD>(out.size()), &written, nullptr);
    if (locked) UnlockFileEx(file_.get(), 0, 1, 0, &region);
}

}  // namespace LcdEmu
