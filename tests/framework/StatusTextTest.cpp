#include "Canvas.h"
#include "SysException.h"

#include <gtest/gtest.h>

using Tiravo::Canvas;

TEST(StatusText, NamesEveryGdiplusStatus) {
    const wchar_t* const names[] = {
        L"Ok",
        L"GenericError",
        L"InvalidParameter",
        L"OutOfMemory",
        L"ObjectBusy",
        L"InsufficientBuffer",
        L"NotImplemented",
        L"Win32Error",
        L"WrongState",
        L"Aborted",
        L"FileNotFound",
        L"ValueOverflow",
        L"AccessDenied",
        L"UnknownImageFormat",
        L"FontFamilyNotFound",
        L"FontStyleNotFound",
        L"NotTrueTypeFont",
        L"UnsupportedGdiplusVersion",
        L"GdiplusNotInitialized",
        L"PropertyNotFound",
        L"PropertyNotSupported",
    };
    for (int status = 0; status <= 20; ++status) {
        std::wstring text = Canvas::statusText(status);
        std::wstring prefix = std::wstring(names[status]) + L": Indicates ";
        EXPECT_EQ(text.substr(0, prefix.size()), prefix) << status;
        EXPECT_EQ(text.back(), L'.') << status;
    }
}

TEST(StatusText, FullTextsOfSomeStatuses) {
    EXPECT_EQ(Canvas::statusText(0), L"Ok: Indicates that the method call was successful.");
    EXPECT_EQ(Canvas::statusText(2),
              L"InvalidParameter: Indicates that one of the arguments passed to the method was not valid.");
    EXPECT_EQ(Canvas::statusText(8),
              L"WrongState: Indicates that the object is in an invalid state to satisfy the API call. For example, "
              L"calling Pen::GetColor from a pen that is not a single, solid color results in a WrongState status.");
    EXPECT_EQ(Canvas::statusText(18),
              L"GdiplusNotInitialized: Indicates that the GDI+ API is not in an initialized state. To function, all "
              L"GDI+ objects require that GDI+ be in an initialized state. Initialize GDI+ by calling "
              L"GdiplusStartup.");
}

TEST(StatusText, UnknownStatusesShareOneText) {
    for (int status : {21, 22, 1000, -1, INT32_MIN, INT32_MAX})
        EXPECT_EQ(Canvas::statusText(status), L"Invalid status: Indicates an unknown status was returned.") << status;
}

TEST(CheckStatus, ThrowsDrawingErrorOnlyForAFailedStatus) {
    Canvas canvas;
    EXPECT_NO_THROW(canvas.checkStatus(L"Failed to load bitmap"));
    EXPECT_EQ(canvas.getLastStatus(), 0);

    struct Case {
        int32_t status;
        const wchar_t* message;
    };
    for (const Case& c : {Case{2, L"Failed to load bitmap"}, Case{1, L"Failed to retrieve background bitmap"},
                          Case{21, L"Failed to load bitmap"}}) {
        canvas.setLastStatus(c.status);
        try {
            canvas.checkStatus(c.message);
            ADD_FAILURE() << "no exception for status " << c.status;
        } catch (const Tiravo::SysException& e) {
            EXPECT_EQ(e.title, L"Drawing Error");
            EXPECT_EQ(e.message, std::wstring(c.message) + L": " + Canvas::statusText(c.status));
        }
        // Checking does not reset the status.
        EXPECT_EQ(canvas.getLastStatus(), c.status);
    }
}
