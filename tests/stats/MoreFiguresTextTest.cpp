#include "MoreFiguresText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(MoreFiguresText, RateTexts) {
    const std::pair<uint64_t, const wchar_t*> cases[] = {
        {0, L"0 B/s"},
        {999, L"999 B/s"},
        {1000, L"1.0 KB/s"},
        {1536, L"1.5 KB/s"},
        {10188, L"9.9 KB/s"},
        {10189, L"10 KB/s"},
        {15 * 1024, L"15 KB/s"},
        {1'023'000, L"999 KB/s"},
        {1'023'500, L"1.0 MB/s"},
        {2'097'152, L"2.0 MB/s"},
        {123'456'789, L"118 MB/s"},
        {1'181'116'006, L"1.1 GB/s"},
        {UINT64_MAX, L"16 EB/s"},
    };
    for (auto [rate, text] : cases) EXPECT_EQ(rateText(rate), text) << rate;
}

TEST(MoreFiguresText, UptimeTexts) {
    EXPECT_EQ(uptimeText(0), L"0:00:00");
    EXPECT_EQ(uptimeText(59'999), L"0:00:59");
    EXPECT_EQ(uptimeText(3'723'000), L"1:02:03");
    EXPECT_EQ(uptimeText(86'399'999), L"23:59:59");
    EXPECT_EQ(uptimeText(86'400'000), L"1 d 00:00:00");
    EXPECT_EQ(uptimeText(100ull * 86'400'000 + 3'600'000 * 5 + 7'000), L"100 d 05:00:07");
}

TEST(MoreFiguresText, ProgramNamesAndShares) {
    const wchar_t odd[] = L"a\tb\x01\x7F\x4E2D.exe";
    EXPECT_EQ(programName(odd, std::size(odd) - 1), L"a?b??\x4E2D.exe");
    EXPECT_EQ(programName(nullptr, 5), L"?");
    EXPECT_EQ(programName(L"x", 0), L"?");
    const std::wstring longName(300, L'n');
    std::wstring shown = programName(longName.c_str(), longName.size());
    EXPECT_EQ(shown.size(), maxNameLength);
    EXPECT_EQ(shown.back(), L'\x2026');

    // Cut or whole: a name of just the limit stays whole, and a cut never
    // leaves half of a character outside the Basic Multilingual Plane.
    const std::wstring pair = L"\xD83D\xDE00";  // one emoji
    struct {
        const char* what;
        std::wstring name, shown;
    } cuts[] = {
        {"the limit", std::wstring(maxNameLength, L'n'), std::wstring(maxNameLength, L'n')},
        {"one past", std::wstring(maxNameLength + 1, L'n'), std::wstring(maxNameLength - 1, L'n') + L"\x2026"},
        {"a pair whole at the limit", std::wstring(maxNameLength - 2, L'n') + pair,
         std::wstring(maxNameLength - 2, L'n') + pair},
        {"a pair across the cut", std::wstring(maxNameLength - 2, L'n') + pair + L".exe",
         std::wstring(maxNameLength - 2, L'n') + L"\x2026"},
        {"a pair just before the cut", std::wstring(maxNameLength - 3, L'n') + pair + L".exe",
         std::wstring(maxNameLength - 3, L'n') + pair + L"\x2026"},
        {"a pair just after it", std::wstring(maxNameLength - 1, L'n') + pair + L".exe",
         std::wstring(maxNameLength - 1, L'n') + L"\x2026"},
    };
    for (const auto& c : cuts) EXPECT_EQ(programName(c.name.c_str(), c.name.size()), c.shown) << c.what;

    EXPECT_EQ(shareText(0), L"0.0 %");
    EXPECT_EQ(shareText(625), L"62.5 %");
    EXPECT_EQ(shareText(1000), L"100.0 %");
}
