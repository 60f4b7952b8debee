#include "Screenshot.h"

#include "Canvas.h"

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
    std::wstring path = std::wstring(documents) + L"\\pendravine shot " + timeStamp() + L".bmp";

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
    if (status != Gdiplus::Ok)
        MessageBoxW(nullptr, statusText(status).c_str(), L"Error saving screenshot!", MB_OK | MB_ICONERROR);
}

}  // namespace Tiravo
