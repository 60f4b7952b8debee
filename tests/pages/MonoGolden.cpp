/*
 * Compares a monochrome page's pixels with a reference picture stored as a plain-text PBM file.
 * matches() turns the pixels into text and either writes that text as the new reference or reads
 * the stored one back and counts the differing pixels. An environment variable picks the mode on
 * each call.
 */
#include "MonoGolden.h"

#include "MonoPage.h"
#include "TestSupport.h"

#include <cstdlib>
#include <sstream>

namespace monogolden {

namespace {

// The empty wide literal makes the narrow path from the build join it as one wide string.
std::wstring folder() { return L"" PENDRAVINE_MONO_GOLDEN_DIR; }

bool writing() {
    const char* mode = std::getenv("PENDRAVINE_MONO_GOLDEN");
    return mode && std::string(mode) == "write";
}

}  // namespace

// Bytes from 128 up become '1'. PBM viewers show 1 as black, so lit pixels look dark there.
std::string toPbm(const BYTE* pixels) {
    std::string text = "P1\n" + std::to_string(Tiravo::MonoWidth) + " " + std::to_string(Tiravo::MonoHeight) + "\n";
    for (int y = 0; y < Tiravo::MonoHeight; ++y) {
        for (int x = 0; x < Tiravo::MonoWidth; ++x) text += pixels[y * Tiravo::MonoWidth + x] >= 128 ? '1' : '0';
        text += '\n';
    }
    return text;
}

bool fromPbm(const std::string& text, std::vector<BYTE>& pixels) {
    std::istringstream in(text);
    std::string magic;
    int w = 0, h = 0;
    // Another size is refused, so a reference for other dimensions counts as missing.
    if (!(in >> magic >> w >> h) || magic != "P1" || w != Tiravo::MonoWidth || h != Tiravo::MonoHeight) return false;
    pixels.assign(Tiravo::MonoPixelBytes, 0);
    for (size_t i = 0; i < pixels.size(); ++i) {
        char c = 0;
        // Reading a char skips white space, so line breaks do not matter; too few digits fail.
        if (!(in >> c) || (c != '0' && c != '1')) return false;
        pixels[i] = c == '1' ? 255 : 0;
    }
    return true;
}

testing::AssertionResult matches(const std::string& name, const BYTE* pixels) {
    const std::wstring path = folder() + L"\\" + std::wstring(name.begin(), name.end()) + L".pbm";
    const std::string picture = toPbm(pixels);
    if (writing()) {
        // Write mode succeeds without comparing anything.
        testsupport::writeFile(path, picture);
        std::printf("wrote the reference picture %s.pbm\n", name.c_str());
        return testing::AssertionSuccess();
    }
    auto stored = testsupport::readFile(path);
    std::vector<BYTE> expected;
    if (!stored || !fromPbm(*stored, expected))
        return testing::AssertionFailure() << "no reference picture " << name
                                           << ".pbm (PENDRAVINE_MONO_GOLDEN=write makes it)";
    int differing = 0, firstX = -1, firstY = -1;
    for (size_t i = 0; i < expected.size(); ++i)
        if ((expected[i] >= 128) != (pixels[i] >= 128)) {
            if (differing++ == 0) {
                firstX = static_cast<int>(i % Tiravo::MonoWidth);
                firstY = static_cast<int>(i / Tiravo::MonoWidth);
            }
        }
    if (differing == 0) return testing::AssertionSuccess();
    return testing::AssertionFailure() << name << ": " << differing << " pixels differ, the first at x " << firstX
                                       << ", y " << firstY << "; the picture made:\n"
                                       << picture;
}

}  // namespace monogolden
