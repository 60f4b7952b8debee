#include "TextUtil.h"

#include <windows.h>

namespace Tiravo {
namespace {

template <typename Text>
bool digitsOnly(const Text& text, bool allowDot) {
    if (text.empty()) return false;
    for (auto c : text) {
        if (c >= '0' && c <= '9') continue;
        if (allowDot && c == '.') continue;
        return false;
    }
    return true;
}

std::wstring widened(const std::string& text, UINT codePage) {
    if (text.empty()) return {};
    int length = static_cast<int>(text.size());
    int needed = MultiByteToWideChar(codePage, 0, text.data(), length, nullptr, 0);
    if (needed <= 0) return {};
    std::wstring wide(static_cast<size_t>(needed), L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), length, wide.data(), needed);
    return wide;
}

}  // namespace

bool isNumber(const std::string& text, bool allowDot) { return digitsOnly(text, allowDot); }
bool isNumber(const std::wstring& text, bool allowDot) { return digitsOnly(text, allowDot); }

std::wstring toWide(const std::string& text) { return widened(text, CP_ACP); }

std::wstring fromUtf8(const std::string& text) { return widened(text, CP_UTF8); }

std::string toUtf8(const std::wstring& text) {
    if (text.empty()) return {};
    int length = static_cast<int>(text.size());
    int needed = WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    if (needed <= 0) return {};
    std::string narrow(static_cast<size_t>(needed), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), length, narrow.data(), needed, nullptr, nullptr);
    return narrow;
}

}  // namespace Tiravo
