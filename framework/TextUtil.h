#pragma once

#include <string>

namespace Tiravo {

// True for a non-empty text of ASCII digits only ('.' also allowed with allowDot).
bool isNumber(const std::string& text, bool allowDot);
bool isNumber(const std::wstring& text, bool allowDot);

// Narrow text in the system's ANSI code page to wide text.
std::wstring toWide(const std::string& text);

}  // namespace Tiravo
