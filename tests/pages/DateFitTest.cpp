// The date in the user's language against the bottom band's width, with the
// page's own font.
#include "ClockText.h"
#include "DateFit.h"
#include "PageFixture.h"
#include "TestSupport.h"

#include <algorithm>

namespace {

class DateFit : public PageFixture {
protected:
    void SetUp() override { start(); }
    double width(const std::wstring& line) {
        Gdiplus::Bitmap bitmap(320, 240, PixelFormat32bppPARGB);
        Gdiplus::Graphics g(&bitmap);
        Gdiplus::RectF box;
        g.MeasureString(line.c_str(), -1, &font, Gdiplus::PointF(0, 0), &box);
        return box.Width;
    }
    Gdiplus::FontFamily arial{L"Arial"};
    Gdiplus::Font font{&arial, 20, Gdiplus::FontStyleRegular, Gdiplus::UnitPixel};
};

}  // namespace

TEST_F(DateFit, LongMonthNamesGiveWayToAShorterDateThatFitsBesideTheTime) {
    // September, the longest month of most of these.
    const std::tm day = testsupport::calendarTime(2026, 9, 30, 12, 59, 59);
    Gdiplus::Bitmap bitmap(320, 240, PixelFormat32bppPARGB);
    Gdiplus::Graphics g(&bitmap);
    bool someGaveWay = false;
    for (const wchar_t* locale : {L"pt-BR", L"el-GR", L"fi-FI", L"pl-PL", L"en-GB"})
        for (bool hour24 : {false, true}) {
            SCOPED_TRACE(testing::Message() << testsupport::toUtf8(locale) << (hour24 ? " 24-hour" : " 12-hour"));
            const std::vector<std::wstring> dates = localDates(day, locale);
            ASSERT_FALSE(dates.empty());
            const std::wstring chosen = fittedLocalDate(day, hour24, g, font, locale);
            const auto at = std::find(dates.begin(), dates.end(), chosen);
            ASSERT_NE(at, dates.end()) << testsupport::toUtf8(chosen);
            const std::wstring time = timeOfDay(day, hour24);
            EXPECT_LE(width(clockLine(chosen, time)), clockRoom) << testsupport::toUtf8(chosen);
            // Every longer one would not have fitted.
            for (auto longer = dates.begin(); longer != at; ++longer) {
                EXPECT_GT(width(clockLine(*longer, time)), clockRoom) << testsupport::toUtf8(*longer);
                someGaveWay = true;
            }
        }
    EXPECT_TRUE(someGaveWay);
    // The Portuguese long date beside the 12-hour time is past the band.
    const std::vector<std::wstring> portuguese = localDates(day, L"pt-BR");
    EXPECT_GT(width(clockLine(portuguese[1], timeOfDay(day, false))), clockRoom)
        << testsupport::toUtf8(portuguese[1]);
    EXPECT_EQ(fittedLocalDate(day, false, g, font, L"pt-BR"), portuguese.back());
}
