#pragma once
// The look both menu pages share: the grey background, an arrow to the next
// page, a centred title and rows of 29 pixels under the title bar.

#include <cstdint>
#include <string>
#include <vector>

#include <windows.h>
#include <gdiplus.h>

namespace menu {

constexpr uint64_t backgroundId = 304;

enum class Arrow { Left, Right };

// Top of a row: the first starts at the title bar's lower edge (36), the
// others follow at 40 + 29 i, so rows 0 and 1 overlap by four pixels.
int32_t rowTop(size_t row);

// The selected row is light cyan unless it is the marked one, which is teal
// (the audio device in use); -1 marks none.
void draw(Gdiplus::Graphics& target, Gdiplus::Bitmap* background, Arrow arrow, const wchar_t* title,
          const std::vector<std::wstring>& rows, int32_t selected, int32_t marked);

}  // namespace menu
