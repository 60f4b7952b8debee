#include "ClockText.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

using testsupport::calendarTime;

}  // namespace

TEST(ClockText, DateAndTwelveHourTime) {
    struct Case {
        std::tm time;
        const wchar_t* text;
    };
    const Case cases[] = {
        {calendarTime(2024, 3, 17, 15, 7, 9), L"17 March 2024   3:07:09  PM"},
        {calendarTime(2024, 3, 17, 0, 0, 0), L"17 March 2024   12:00:00  AM"},
        {calendarTime(2024, 3, 17, 12, 0, 0), L"17 March 2024   12:00:00  PM"},
        {calendarTime(2024, 3, 17, 13, 5, 3), L"17 March 2024   1:05:03  PM"},
        {calendarTime(2024, 3, 17, 11, 59, 59), L"17 March 2024   11:59:59  AM"},
        {calendarTime(2024, 3, 17, 23, 10, 10), L"17 March 2024   11:10:10  PM"},
        {calendarTime(2023, 2, 1, 9, 30, 0), L"1 February 2023   9:30:00  AM"},
        {calendarTime(1999, 12, 5, 1, 0, 0), L"5 December 1999   1:00:00  AM"},
        {calendarTime(2031, 1, 31, 10, 9, 8), L"31 January 2031   10:09:08  AM"},
    };
    for (const Case& c : cases) EXPECT_EQ(formatClockText(c.time), c.text);
}

TEST(ClockText, EveryMonthHasItsName) {
    const wchar_t* names[] = {L"January", L"February", L"March",     L"April",   L"May",      L"June",
                              L"July",    L"August",  L"September", L"October", L"November", L"December"};
    for (int m = 1; m <= 12; ++m)
        EXPECT_EQ(formatClockText(calendarTime(2020, m, 2, 8, 0, 0)), std::wstring(L"2 ") + names[m - 1] + L" 2020   8:00:00  AM");
}

TEST(ClockText, NoTextForATimeOutsideTheCalendar) {
    // _localtime64_s leaves -1 in every field when it fails.
    std::tm failed{};
    failed.tm_sec = failed.tm_min = failed.tm_hour = failed.tm_mday = failed.tm_mon = failed.tm_year = -1;
    EXPECT_EQ(formatClockText(failed), L"");

    struct Case {
        const char* what;
        std::tm time;
    };
    auto with = [](auto set) {
        std::tm t = calendarTime(2024, 3, 17, 15, 7, 9);
        set(t);
        return t;
    };
    const Case cases[] = {
        {"month 12", with([](std::tm& t) { t.tm_mon = 12; })},
        {"month -1", with([](std::tm& t) { t.tm_mon = -1; })},
        {"day 0", with([](std::tm& t) { t.tm_mday = 0; })},
        {"day 32", with([](std::tm& t) { t.tm_mday = 32; })},
        {"hour 24", with([](std::tm& t) { t.tm_hour = 24; })},
        {"minute 60", with([](std::tm& t) { t.tm_min = 60; })},
        {"second 61", with([](std::tm& t) { t.tm_sec = 61; })},
        {"second -1", with([](std::tm& t) { t.tm_sec = -1; })},
    };
    for (const Case& c : cases) EXPECT_EQ(formatClockText(c.time), L"") << c.what;
    // A leap second is a time all the same.
    EXPECT_EQ(formatClockText(with([](std::tm& t) { t.tm_sec = 60; })), L"17 March 2024   3:07:60  PM");
}
