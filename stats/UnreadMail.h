#pragma once

#include <cstdint>

// Where mail programs leave one subkey per account with its "MessageCount".
constexpr const wchar_t* unreadMailKey = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\UnreadMail";

// Sum of the unread counts of every account under HKCU; -1 when the key is
// missing or an account's count cannot be read or is not a 32-bit number
// (REG_DWORD). An account whose subkey cannot be opened counts 0.
int32_t readUnreadMail();
