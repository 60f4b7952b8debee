#include "Canvas.h"
#include "Screenshot.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <shlobj.h>

#include <optional>
#include <set>
#include <vector>

using testsupport::BoxWatcher;

namespace {

using testsupport::calendarTime;

std::wstring documents() {
    wchar_t path[MAX_PATH];
    EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, path), S_OK);
    return path;
}

// The names of screenshots taken from one second before `from` to one after
// `to` (the second may turn meanwhile, and a loaded machine may take long).
std::set<std::wstring> namesBetween(std::time_t from, std::time_t to) {
    std::set<std::wstring> names;
    for (std::time_t t = from - 1; t <= to + 1; ++t) {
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
    std::time_t before = std::time(nullptr);
    BoxWatcher noBox(L"Error saving screenshot!", IDOK, 1500);
    canvas.saveScreenshot();
    EXPECT_FALSE(noBox.result());
    auto candidates = namesBetween(before, std::time(nullptr));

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

// Points the user's Documents folder elsewhere for the life of the object.
class DocumentsAt {
public:
    explicit DocumentsAt(const std::wstring& path)
        : value(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders",
                L"Personal") {
        value.setRaw(REG_EXPAND_SZ, path.c_str(), static_cast<DWORD>((path.size() + 1) * sizeof(wchar_t)));
    }

private:
    testsupport::RegistryValue value;
};

TEST(ScreenshotName, ScreenshotsWithinOneSecondAllStay) {
    testsupport::TempDir dir(L"shots");
    const std::wstring stamp = L"2024-03-05 9-04-09pm";
    const std::wstring base = dir.file(L"pendravine shot " + stamp);
    bool created = false;
    EXPECT_EQ(Tiravo::reserveScreenshotFile(dir.path(), stamp, created), base + L".bmp");
    EXPECT_TRUE(created);
    EXPECT_EQ(Tiravo::reserveScreenshotFile(dir.path(), stamp, created), base + L" (2).bmp");
    EXPECT_TRUE(created);
    // A folder in the way is passed over like a file.
    CreateDirectoryW((base + L" (3).bmp").c_str(), nullptr);
    EXPECT_EQ(Tiravo::reserveScreenshotFile(dir.path(), stamp, created), base + L" (4).bmp");
    EXPECT_TRUE(created);
    RemoveDirectoryW((base + L" (3).bmp").c_str());
    EXPECT_EQ(testsupport::listFiles(dir.path(), L"*.bmp").size(), 3u);
    // Another second starts afresh.
    EXPECT_EQ(Tiravo::reserveScreenshotFile(dir.path(), L"2024-03-05 9-04-10pm", created),
              dir.file(L"pendravine shot 2024-03-05 9-04-10pm.bmp"));

    // No folder to write in: the name is given, nothing made.
    EXPECT_EQ(Tiravo::reserveScreenshotFile(dir.file(L"missing"), stamp, created),
              dir.file(L"missing\\pendravine shot " + stamp + L".bmp"));
    EXPECT_FALSE(created);
}

TEST(SaveScreenshot, TwoWithinOneSecondKeepBoth) {
    Tiravo::Canvas canvas;
    // Screenshots of every second around now exist already, far enough ahead
    // for a loaded machine.
    std::time_t now = std::time(nullptr);
    auto candidates = namesBetween(now, now + 30);
    for (auto& name : candidates) {
        Tiravo::UniqueFileHandle file(
            CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(file) << testsupport::toUtf8(name);
        DWORD written = 0;
        WriteFile(file.get(), "earlier", 7, &written, nullptr);
    }
    BoxWatcher noBox(L"Error saving screenshot!", IDOK, 1500);
    canvas.saveScreenshot();
    canvas.saveScreenshot();
    EXPECT_FALSE(noBox.result());

    std::vector<std::wstring> added;
    for (auto& name : candidates) {
        EXPECT_EQ(testsupport::readFile(name), std::optional<std::string>("earlier")) << testsupport::toUtf8(name);
        std::wstring stem = name.substr(0, name.size() - 4);
        for (const wchar_t* number : {L" (2).bmp", L" (3).bmp"})
            if (GetFileAttributesW((stem + number).c_str()) != INVALID_FILE_ATTRIBUTES) added.push_back(stem + number);
        DeleteFileW(name.c_str());
    }
    EXPECT_EQ(added.size(), 2u);
    for (auto& name : added) {
        {
            Gdiplus::Bitmap file(name.c_str());
            EXPECT_EQ(file.GetLastStatus(), Gdiplus::Ok) << testsupport::toUtf8(name);
            EXPECT_EQ(file.GetWidth(), 320u);
        }
        DeleteFileW(name.c_str());
    }
}

TEST(SaveScreenshot, WhereNoScreenshotCanBeWritten) {
    Tiravo::Canvas canvas;
    testsupport::TempDir dir(L"documents");
    const std::wstring aFile = dir.file(L"not a folder");
    {
        Tiravo::UniqueFileHandle file(
            CreateFileW(aFile.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(file);
    }
    struct Case {
        const char* what;
        std::wstring documents;
        const wchar_t* caption;
        bool statusText;  // the box shows a GDI+ status text, else the folder message
    };
    const size_t before = testsupport::listFiles(documents(), L"pendravine shot *").size();
    const Case cases[] = {
        {"Documents cannot be found", dir.file(L"no such folder"), L"Error!", false},
        {"Documents is no folder one can write in", aFile, L"Error saving screenshot!", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DocumentsAt documents(c.documents);
        BoxWatcher box(c.caption);
        canvas.saveScreenshot();
        auto seen = box.result();
        ASSERT_TRUE(seen);
        if (c.statusText) {
            bool known = false;
            for (int status = 1; status <= 20; ++status) known |= seen->text == Tiravo::Canvas::statusText(status);
            EXPECT_TRUE(known) << testsupport::toUtf8(seen->text);
        } else {
            EXPECT_EQ(seen->text, L"There was an error fetching your user documents folder!");
        }
        // Nothing written anywhere: not in the temporary folder, not in the
        // real Documents.
        EXPECT_EQ(testsupport::listFiles(dir.path(), L"*.bmp").size(), 0u);
    }
    EXPECT_EQ(testsupport::listFiles(documents(), L"pendravine shot *").size(), before);
}

TEST(SaveScreenshot, AFailedSaveLeavesNoFileInTheNameItTook) {
    Tiravo::Canvas canvas;
    struct Case {
        const char* what;
        bool earlierShots;  // screenshots of this second exist: the name taken is the next number
    };
    for (Case c : {Case{"the plain name", false}, Case{"a numbered name", true}}) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir dir(L"documents");
        DocumentsAt elsewhere(dir.path());
        std::time_t now = std::time(nullptr);
        std::set<std::wstring> earlier;
        if (c.earlierShots) {
            earlier = namesBetween(now, now + 30);
            for (auto& name : earlier) ASSERT_TRUE(testsupport::writeFile(name, "earlier"));
        }
        // A canvas whose bits are locked cannot be encoded: the file is
        // reserved, then the save fails.
        Gdiplus::Rect all(0, 0, 320, 240);
        Gdiplus::BitmapData locked{};
        ASSERT_EQ(canvas.getBitmap()->LockBits(&all, Gdiplus::ImageLockModeRead, PixelFormat32bppARGB, &locked),
                  Gdiplus::Ok);
        BoxWatcher box(L"Error saving screenshot!");
        canvas.saveScreenshot();
        auto seen = box.result();
        canvas.getBitmap()->UnlockBits(&locked);
        ASSERT_TRUE(seen);

        for (auto& name : earlier) EXPECT_EQ(testsupport::readFile(name), std::optional<std::string>("earlier"));
        for (auto& name : testsupport::listFiles(dir.path(), L"*"))
            EXPECT_TRUE(earlier.count(documents() + L"\\" + name)) << "left behind: " << testsupport::toUtf8(name);
    }
}
