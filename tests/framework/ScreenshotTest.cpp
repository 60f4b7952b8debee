#include "Canvas.h"
#include "Screenshot.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <shlobj.h>

#include <set>

using testsupport::BoxWatcher;

namespace {

using testsupport::calendarTime;

std::wstring documents() {
    wchar_t path[MAX_PATH];
    EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, path), S_OK);
    return path;
}

// The names a screenshot taken now could get (the second may turn meanwhile).
std::set<std::wstring> namesAround(int seconds) {
    std::set<std::wstring> names;
    std::time_t now = std::time(nullptr);
    for (int i = -1; i <= seconds; ++i) {
        std::time_t t = now + i;
        std::tm local{};
        localtime_s(&local, &t);
        names.insert(documents() + L"\\pendravine shot " + Tiravo::timeStamp(local) + L".bmp");
    }
    return names;
}

}  // namespace

TEST(TimeStamp, TwelveHourClockWithPaddedFields) {
    struct Case {
        std::tm time;
        const wchar_t* text;
    };
    const Case cases[] = {
        {calendarTime(2024, 3, 5, 21, 4, 9), L"2024-03-05 9-04-09pm"},
        {calendarTime(2023, 10, 1, 0, 30, 0), L"2023-10-01 12-30-00am"},
        {calendarTime(2023, 10, 1, 12, 0, 0), L"2023-10-01 12-00-00pm"},
        {calendarTime(2025, 1, 9, 9, 5, 7), L"2025-01-09 9-05-07am"},
        {calendarTime(2025, 12, 31, 23, 59, 59), L"2025-12-31 11-59-59pm"},
        {calendarTime(2025, 6, 15, 11, 59, 59), L"2025-06-15 11-59-59am"},
        {calendarTime(2025, 6, 15, 13, 0, 0), L"2025-06-15 1-00-00pm"},
        {calendarTime(10000, 6, 15, 13, 0, 0), L"10000-06-15 1-00-00pm"},
    };
    for (const Case& c : cases) EXPECT_EQ(Tiravo::timeStamp(c.time), c.text);
}

TEST(EncoderClsid, FindsEncodersByExactMimeType) {
    Tiravo::Canvas canvas;  // GDI+ up
    CLSID clsid{};
    EXPECT_GE(Tiravo::encoderClsid(L"image/bmp", &clsid), 0);
    EXPECT_NE(clsid, CLSID{});
    CLSID untouched{};
    EXPECT_EQ(Tiravo::encoderClsid(L"IMAGE/BMP", &untouched), -1);
    EXPECT_EQ(Tiravo::encoderClsid(L"image/nonsense", &untouched), -1);
    EXPECT_EQ(untouched, CLSID{});
}

TEST(SaveScreenshot, WritesTheCanvasToDocuments) {
    Tiravo::Canvas canvas;
    {
        Gdiplus::Graphics g(canvas.getBitmap());
        Gdiplus::SolidBrush red(Gdiplus::Color(255, 220, 10, 10)), blue(Gdiplus::Color(255, 10, 10, 220));
        g.FillRectangle(&red, 0, 0, 320, 240);
        g.FillRectangle(&blue, 300, 220, 20, 20);
    }
    auto candidates = namesAround(3);
    BoxWatcher noBox(L"Error saving screenshot!", IDOK, 1500);
    canvas.saveScreenshot();
    EXPECT_FALSE(noBox.result());

    std::wstring saved;
    for (auto& name : candidates)
        if (GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES) saved = name;
    ASSERT_FALSE(saved.empty()) << "no file named after the time in " << testsupport::toUtf8(documents());
    {
        Gdiplus::Bitmap file(saved.c_str());
        ASSERT_EQ(file.GetLastStatus(), Gdiplus::Ok);
        EXPECT_EQ(file.GetWidth(), 320u);
        EXPECT_EQ(file.GetHeight(), 240u);
        Gdiplus::Color c;
        file.GetPixel(10, 10, &c);
        EXPECT_EQ(c.GetValue() & 0xFFFFFF, 0xDC0A0Au);
        file.GetPixel(310, 230, &c);
        EXPECT_EQ(c.GetValue() & 0xFFFFFF, 0x0A0ADCu);
    }
    DeleteFileW(saved.c_str());
}

TEST(SaveScreenshot, AFailedSaveShowsTheStatusText) {
    Tiravo::Canvas canvas;
    // Folders where the files would go make every save in these seconds fail.
    auto candidates = namesAround(5);
    for (auto& name : candidates) CreateDirectoryW(name.c_str(), nullptr);
    BoxWatcher box(L"Error saving screenshot!");
    canvas.saveScreenshot();
    auto seen = box.result();
    for (auto& name : candidates) RemoveDirectoryW(name.c_str());
    ASSERT_TRUE(seen);
    bool known = false;
    for (int status = 1; status <= 20; ++status) known |= seen->text == Tiravo::Canvas::statusText(status);
    EXPECT_TRUE(known) << testsupport::toUtf8(seen->text);
}
