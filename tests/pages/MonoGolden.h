#pragma once
// One-bit reference pictures of the mono pages: the 6,880 bytes a page's
// surface exports for the LCD, kept as plain PBM files (P1) in
// tests/reference/mono/. With PENDRAVINE_MONO_GOLDEN=write the tests write
// the pictures they make there instead of comparing (and say so).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <windows.h>

namespace monogolden {

// The picture as PBM text: 1 lit, 0 dark, a row a line.
std::string toPbm(const BYTE* pixels);
// Back to 0/255 bytes; false when the text is no 160 x 43 P1 picture.
bool fromPbm(const std::string& text, std::vector<BYTE>& pixels);

// Compares the exported pixels with the reference picture `name` (no
// extension), or writes it in write mode.
testing::AssertionResult matches(const std::string& name, const BYTE* pixels);

}  // namespace monogolden
