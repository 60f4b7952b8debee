#include "StartDelay.h"

#include <gtest/gtest.h>

TEST(StartDelay, ReadsTheNumberAfterTheOption) {
    struct Case {
        const wchar_t* commandLine;
        int64_t ms;
    };
    const Case cases[] = {
        {L"\"C:\\Program Files\\Pendravine\\Pendravine.exe\"", 0},
        {L"Pendravine.exe -delay15", 15000},
        {L"Pendravine.exe -delay 15", 15000},
        {L"Pendravine.exe -delay\t 15", 15000},
        {L"Pendravine.exe -delay15x", 15000},
        {L"Pendravine.exe -delay15 -other", 15000},
        {L"Pendravine.exe -delay 0", 0},
        {L"Pendravine.exe -delay+7", 7000},
        {L"Pendravine.exe -delay 999", 999000},
        {L"Pendravine.exe -delay2147483647", 2147483647000LL},  // no 32-bit overflow of the milliseconds
        // The search is a plain substring search, the program path included.
        {L"\"C:\\apps-delay15\\Pendravine.exe\"", 15000},
        {L"\"C:\\apps-delay15\\Pendravine.exe\" -delay 3", 15000},
        {L"Pendravine.exe --delay4", 4000},
        {L"Pendravine.exe -Delay 5", 0},  // case-sensitive
        // No usable number: no delay.
        {L"Pendravine.exe -delay", 0},
        {L"Pendravine.exe -delay abc", 0},
        {L"Pendravine.exe -delay -5", 0},
        {L"Pendravine.exe -delay 2147483648", 0},
        {L"Pendravine.exe -delay 99999999999999999999", 0},
        {L"Pendravine.exe -delay - 5", 0},
        {L"", 0},
    };
    for (const Case& c : cases) {
        std::wstring line = c.commandLine;
        EXPECT_EQ(startDelayMs(line), c.ms) << std::string(line.begin(), line.end());
    }
}
