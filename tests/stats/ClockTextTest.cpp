#include "ClockText.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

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


TEST(ClockText, TwentyFourHourTimeHasTwoDigitsEach) {
    struct Case {
        std::tm time;
        const wchar_t* text;
    };
    const Case cases[] = {
        {calendarTime(2026, 12, 19, 19, 15, 49), L"19:15:49"},
        {calendarTime(2026, 12, 19, 0, 0, 0), L"00:00:00"},
        {calendarTime(2026, 12, 19, 9, 5, 3), L"09:05:03"},
        {calendarTime(2026, 12, 19, 12, 0, 0), L"12:00:00"},
        {calendarTime(2026, 12, 19, 23, 59, 60), L"23:59:60"},
    };
    for (const Case& c : cases) EXPECT_EQ(timeOfDay(c.time, true), c.text);
    EXPECT_EQ(timeOfDay(calendarTime(2026, 12, 19, 19, 15, 49), false), L"7:15:49  PM");
    EXPECT_EQ(clockLine(L"19 December 2026", L"19:15:49"), L"19 December 2026   19:15:49");
}

TEST(ClockText, LocalDatesInTheLocalesLanguageLongestFirst) {
    const std::tm saturday = calendarTime(2026, 9, 19, 19, 15, 49);
    struct Case {
        const wchar_t* locale;
        const wchar_t* weekday;  // in the first, the locale's long date
        const wchar_t* withoutWeekday;
    };
    const Case cases[] = {
        {L"en-GB", L"Saturday", L"19 September 2026"},
        {L"de-DE", L"Samstag", L"19. September 2026"},
        {L"fi-FI", L"lauantai", L"19. syyskuuta 2026"},
        {L"pt-BR", L"s\u00E1bado", L"19 de setembro de 2026"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testsupport::toUtf8(c.locale));
        const std::vector<std::wstring> dates = localDates(saturday, c.locale);
        ASSERT_GE(dates.size(), 3u);
        EXPECT_NE(dates.front().find(c.weekday), std::wstring::npos) << testsupport::toUtf8(dates.front());
        EXPECT_NE(std::find(dates.begin(), dates.end(), c.withoutWeekday), dates.end());
        // The short date last: digits and separators only.
        EXPECT_EQ(dates.back().find_first_not_of(L"0123456789./-"), std::wstring::npos) << testsupport::toUtf8(dates.back());
        for (size_t i = 0; i < dates.size(); ++i)
            EXPECT_EQ(std::find(dates.begin() + static_cast<ptrdiff_t>(i) + 1, dates.end(), dates[i]), dates.end())
                << "each once";
    }
    // No date for a time that is none, or a year the system cannot write.
    std::tm failed{};
    failed.tm_mday = failed.tm_mon = failed.tm_year = -1;
    EXPECT_TRUE(localDates(failed, L"en-GB").empty());
    EXPECT_TRUE(localDates(calendarTime(1500, 1, 1, 0, 0, 0), L"en-GB").empty());
    EXPECT_TRUE(localDates(saturday, L"xx-NOT-A-LOCALE").empty());
}

TEST(ClockText, TheFirstDateThatFitsOrElseTheShortest) {
    const std::vector<std::wstring> dates = {L"Saturday, 19 September 2026", L"19 September 2026", L"19/09/2026"};
    auto characters = [](const std::wstring& d) { return static_cast<double>(d.size()); };
    struct Case {
        double room;
        size_t chosen;
    };
    const Case cases[] = {{100, 0}, {27, 0}, {26.9, 1}, {17, 1}, {16, 2}, {10, 2}, {0, 2}};
    for (const Case& c : cases) EXPECT_EQ(fittingDate(dates, characters, c.room), c.chosen) << c.room;
    EXPECT_EQ(fittingDate(std::vector<std::wstring>{L"only"}, characters, 1.0), 0u);
}
