#include "TextUtil.h"

#include <gtest/gtest.h>

using Tiravo::isNumber;

TEST(IsNumber, NarrowAndWideAgree) {
    struct Case {
        const char* text;
        bool allowDot;
        bool expected;
    };
    const Case cases[] = {
        {"", false, false},   {"", true, false},     {"0", false, true},    {"999", false, true},
        {"12a", false, false}, {"a12", false, false}, {"1.5", false, false}, {"1.5", true, true},
        {"..", true, true},   {" 1", false, false},  {"-1", false, false},  {"+1", false, false},
    };
    for (const auto& c : cases) {
        std::string narrow = c.text;
        std::wstring wide(narrow.begin(), narrow.end());
        EXPECT_EQ(isNumber(narrow, c.allowDot), c.expected) << '"' << c.text << "\" allowDot=" << c.allowDot;
        EXPECT_EQ(isNumber(wide, c.allowDot), c.expected) << '"' << c.text << "\" allowDot=" << c.allowDot;
    }
}

TEST(IsNumber, OnlyAsciiDigitsCountInWideText) {
    EXPECT_FALSE(isNumber(std::wstring(L"\u0661\u0662"), false));  // Arabic-Indic digits
    EXPECT_FALSE(isNumber(std::wstring(L"\uFF11"), false));        // full-width one
    EXPECT_FALSE(isNumber(std::wstring(L"1\0" L"2", 3), false));   // an embedded NUL is not a digit
}

TEST(ToWide, ConvertsWithTheAnsiCodePage) {
    EXPECT_EQ(Tiravo::toWide("GeForce GTX 1080"), L"GeForce GTX 1080");
    EXPECT_EQ(Tiravo::toWide(""), L"");
    // No terminator is counted, and an embedded NUL survives as a character.
    EXPECT_EQ(Tiravo::toWide(std::string("a\0b", 3)), std::wstring(L"a\0b", 3));
}

TEST(TextUtil, Utf8BothWays) {
    EXPECT_EQ(Tiravo::fromUtf8("61,3 \xC2\xB0" "C"), L"61,3 \u00B0C");
    EXPECT_EQ(Tiravo::toUtf8(L"s\u00E9cret"), "s\xC3\xA9" "cret");
    EXPECT_EQ(Tiravo::fromUtf8(Tiravo::toUtf8(L"\u00B5S/cm")), L"\u00B5S/cm");
    EXPECT_EQ(Tiravo::fromUtf8(""), L"");
    EXPECT_EQ(Tiravo::toUtf8(L""), "");
}
