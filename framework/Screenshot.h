#pragma once

#include <ctime>
#include <string>

#include <windows.h>

namespace Tiravo {

// "2024-03-05 9-04-09pm": date, then the 12-hour time with am or pm.
std::wstring timeStamp(const std::tm& local);
// The same for the current local time.
std::wstring timeStamp();

// The GDI+ image encoder for a MIME type: its index and class id, or -1.
int encoderClsid(const std::wstring& mimeType, CLSID* clsid);

}  // namespace Tiravo
