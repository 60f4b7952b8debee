#include "UnreadMail.h"

#include "ScopedWin.h"

#include <windows.h>

int32_t readUnreadMail() {
    Tiravo::UniqueKey key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, unreadMailKey, 0, KEY_READ, key.put()) != ERROR_SUCCESS) return -1;

    uint32_t sum = 0;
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
        DWORD count = 0;
        DWORD size = sizeof count;
        if (RegQueryValueExW(account.get(), L"MessageCount", nullptr, nullptr, reinterpret_cast<BYTE*>(&count),
                             &size) != ERROR_SUCCESS)
            return -1;
        sum += count;
    }
    return static_cast<int32_t>(sum);
}
