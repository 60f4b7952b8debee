#pragma once

#include <string>
#include <string_view>

namespace LcdEmu {

std::string toUtf8(std::wstring_view text);
// In double quotes, with quotes, backslashes and control characters escaped,
// so one log line stays one line whatever the text holds.
std::string quoted(std::string_view utf8);
std::wstring_view trim(std::wstring_view text);
// ASCII only: names and settings are ASCII, and this stays locale-free.
std::wstring asciiLower(std::wstring_view text);
// Empty when the variable is unset or empty.
std::wstring environmentVariable(const wchar_t* name);

}  // namespace LcdEmu
