#include "DateFit.h"

#include "ClockText.h"

std::wstring fittedLocalDate(const std::tm& now, bool hour24, Gdiplus::Graphics& graphics, const Gdiplus::Font& font,
                             const wchar_t* locale) {
    const std::vector<std::wstring> dates = localDates(now, locale);
    if (dates.empty()) return englishDate(now);
    // Every digit of Arial is as wide, so the widest hour stands for all.
    std::tm widest = now;
    widest.tm_hour = hour24 ? 23 : 12;
    const std::wstring time = timeOfDay(widest, hour24);
    auto width = [&](const std::wstring& date) {
        const std::wstring line = clockLine(date, time);
        Gdiplus::RectF box;
        graphics.MeasureString(line.c_str(), -1, &font, Gdiplus::PointF(0, 0), &box);
        return static_cast<double>(box.Width);
    };
    return dates[fittingDate(dates, width, clockRoom)];
}
