#include "UnreadMail.h"

#include "ScopedWin.h"

#include <windows.h>

int32_t readUnreadMail() {
    Tiravo::UniqueKey key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, unreadMailKey, 0, KEY_READ, key.put()) != ERROR_SUCCESS) return -1;

    uint64_t sum = 0;
    wchar_t name[1024];
    for (DWORD index = 0;; ++index) {
        // The length is in and out: offer the whole buffer every time, or a
        // short name would cut off every longer one after it.
        DWORD nameLength = 1024;
        if (RegEnumKeyExW(key.get(), index, name, &nameLength, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        Tiravo::UniqueKey account;
        if (RegOpenKeyExW(key.get(), name, 0, KEY_READ, account.put()) != ERROR_SUCCESS) continue;
        // Only a 32-bit number is a count: text "7" would read as 55 and
        // two bytes would leave half the figure unset.
        DWORD count = 0;
        DWORD size = sizeof count;
        DWORD type = REG_NONE;
        if (RegQueryValueExW(account.get(), L"MessageCount", nullptr, &type, reinterpret_cast<BYTE*>(&count),
                             &size) != ERROR_SUCCESS ||
            type != REG_DWORD || size != sizeof count)
            return -1;
        sum += count;
    }
    // Counts beyond the figure's range show its largest value, never a
    // negative one.
    return sum > INT32_MAX ? INT32_MAX : static_cast<int32_t>(sum);
}
