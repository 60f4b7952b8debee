#pragma once
// The raw counter value the performance-data library's stand-ins give, laid
// out as the library's own: the applet reads FirstValue, a byte total.

#include <windows.h>

struct RawCounter {
    DWORD CStatus;
    FILETIME TimeStamp;
    LONGLONG FirstValue;
    LONGLONG SecondValue;
    DWORD MultiCount;
};
