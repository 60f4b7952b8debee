#pragma once

#include <ctime>
#include <string>

#include <windows.h>

namespace Tiravo {

// "2024-03-05 9-04-09pm": date, then the 12-hour time with am or pm.
std::wstring timeStamp(const std::tm& local);
// The same for the current local time.
std::wstring timeStamp();

// A free file name in folder for a screenshot taken at stamp, created empty
// so that no other screenshot takes it: "pendravine shot <stamp>.bmp", or
// with " (2)", " (3)", ... when screenshots came quicker than one a second.
// created tells whether the file was made here (else the save will report why).
std::wstring reserveScreenshotFile(const std::wstring& folder, const std::wstring& stamp, bool& created);

// The GDI+ image encoder for a MIME type: its index and class id, or -1.
int encoderClsid(const std::wstring& mimeType, CLSID* clsid);

}  // namespace Tiravo
