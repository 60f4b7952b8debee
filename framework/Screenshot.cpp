#include "Screenshot.h"

#include "Canvas.h"
#include "ScopedWin.h"

#include <shlobj.h>

#include <cwchar>
#include <vector>

namespace Tiravo {

std::wstring timeStamp(const std::tm& local) {
    int hour = local.tm_hour % 12;
    if (hour == 0) hour = 12;
    wchar_t text[64];
    std::swprintf(text, std::size(text), L"%d-%02d-%02d %d-%02d-%02d%ls", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, hour, local.tm_min, local.tm_sec, local.tm_hour >= 12 ? L"pm" : L"am");
    return text;
}

std::wstring timeStamp() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_s(&local, &now);
    return timeStamp(local);
}

std::wstring reserveScreenshotFile(const std::wstring& folder, const std::wstring& stamp, bool& created) {
    created = false;
    std::wstring base = folder + L"\\pendravine shot " + stamp;
    // Far more than anyone presses in one second; past it the last name is
    // written over rather than looping on.
    constexpr int mostNumbers = 1000;
    std::wstring path;
    for (int n = 1; n <= mostNumbers; ++n) {
        path = n == 1 ? base + L".bmp" : base + L" (" + std::to_wstring(n) + L").bmp";
        if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) continue;
        UniqueFileHandle file(
            CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file) {
            created = true;
            return path;
        }
        DWORD error = GetLastError();
        // Taken meanwhile: the next number. Anything else (no folder, no
        // right to write) the save itself reports.
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return path;
    }
    return path;
}

int encoderClsid(const std::wstring& mimeType, CLSID* clsid) {
    UINT count = 0, size = 0;
    Gdiplus::GetImageEncodersSize(&count, &size);
    if (size == 0) return -1;
    std::vector<BYTE> buffer(size);
    auto* encoders = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.data());
    if (Gdiplus::GetImageEncoders(count, size, encoders) != Gdiplus::Ok) return -1;
    for (UINT i = 0; i < count; ++i) {
        if (encoders[i].MimeType && mimeType == encoders[i].MimeType) {
            *clsid = encoders[i].Clsid;
            return static_cast<int>(i);
        }
    }
    return -1;
}

void Canvas::saveScreenshot() {
    wchar_t documents[MAX_PATH];
    if (SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, documents) != S_OK) {
        MessageBoxW(nullptr, L"There was an error fetching your user documents folder!", L"Error!",
                    MB_OK | MB_ICONERROR);
        return;
    }
    bool reserved = false;
    std::wstring path = reserveScreenshotFile(documents, timeStamp(), reserved);

    CLSID bmpEncoder{};
    encoderClsid(L"image/bmp", &bmpEncoder);
    Gdiplus::EncoderParameters parameters{};
    ULONG compression = Gdiplus::EncoderValueCompressionRle;
    parameters.Count = 1;
    parameters.Parameter[0].Guid = Gdiplus::EncoderCompression;
    parameters.Parameter[0].Type = Gdiplus::EncoderParameterValueTypeLong;
    parameters.Parameter[0].NumberOfValues = 1;
    parameters.Parameter[0].Value = &compression;

    Gdiplus::Status status = bitmap->Save(path.c_str(), &bmpEncoder, &parameters);
    if (status != Gdiplus::Ok) {
        // No empty file stays behind in the name we took.
        if (reserved) DeleteFileW(path.c_str());
        MessageBoxW(nullptr, statusText(status).c_str(), L"Error saving screenshot!", MB_OK | MB_ICONERROR);
    }
}

}  // namespace Tiravo
