#include "Canvas.h"
#include "SysException.h"

#include <gtest/gtest.h>

using Tiravo::Canvas;

TEST(StatusText, TheFullTextOfEveryGdiplusStatus) {
    const wchar_t* const texts[] = {
        L"Ok: Indicates that the method call was successful.",
        L"GenericError: Indicates that there was an error on the method call, which is identified as something other "
        L"than those defined by the other elements of this enumeration.",
        L"InvalidParameter: Indicates that one of the arguments passed to the method was not valid.",
        L"OutOfMemory: Indicates that the operating system is out of memory and could not allocate memory to process "
        L"the method call.",
        L"ObjectBusy: Indicates that one of the arguments specified in the API call is already in use in another "
        L"thread.",
        L"InsufficientBuffer: Indicates that a buffer specified as an argument in the API call is not large enough to "
        L"hold the data to be received.",
        L"NotImplemented: Indicates that the method is not implemented.",
        L"Win32Error: Indicates that the method generated a Win32 error.",
        L"WrongState: Indicates that the object is in an invalid state to satisfy the API call. For example, calling "
        L"Pen::GetColor from a pen that is not a single, solid color results in a WrongState status.",
        L"Aborted: Indicates that the method was aborted.",
        L"FileNotFound: Indicates that the specified image file or metafile cannot be found.",
        L"ValueOverflow: Indicates that the method performed an arithmetic operation that produced a numeric "
        L"overflow.",
        L"AccessDenied: Indicates that a write operation is not allowed on the specified file.",
        L"UnknownImageFormat: Indicates that the specified image file format is not known.",
        L"FontFamilyNotFound: Indicates that the specified font family cannot be found. Either the font family name "
        L"is incorrect or the font family is not installed.",
        L"FontStyleNotFound: Indicates that the specified style is not available for the specified font family.",
        L"NotTrueTypeFont: Indicates that the font retrieved from an HDC or LOGFONT is not a TrueType font and cannot "
        L"be used with GDI+.",
        L"UnsupportedGdiplusVersion: Indicates that the version of GDI+ that is installed on the system is "
        L"incompatible with the version with which the application was compiled.",
        L"GdiplusNotInitialized: Indicates that the GDI+ API is not in an initialized state. To function, all GDI+ "
        L"objects require that GDI+ be in an initialized state. Initialize GDI+ by calling GdiplusStartup.",
        L"PropertyNotFound: Indicates that the specified property does not exist in the image.",
        L"PropertyNotSupported: Indicates that the specified property is not supported by the format of the image "
        L"and, therefore, cannot be set.",
    };
    static_assert(std::size(texts) == 21);
    for (int status = 0; status < 21; ++status) EXPECT_EQ(Canvas::statusText(status), texts[status]) << status;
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
