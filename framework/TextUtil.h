#pragma once

#include <string>

namespace Tiravo {

// True for a non-empty text of ASCII digits only ('.' also allowed with allowDot).
bool isNumber(const std::string& text, bool allowDot);
bool isNumber(const std::wstring& text, bool allowDot);

// Narrow text in the system's ANSI code page to wide text.
std::wstring toWide(const std::string& text);
// UTF-8 to wide text and back; what is not UTF-8 comes as U+FFFD.
std::wstring fromUtf8(const std::string& text);
std::string toUtf8(const std::wstring& text);

}  // namespace Tiravo
