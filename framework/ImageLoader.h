#pragma once

#include <cstdint>
#include <memory>

#include <windows.h>
#include <gdiplus.h>

namespace Tiravo {

// A bitmap over pixel memory that must outlive it.
struct LoadedPng {
    std::unique_ptr<BYTE[]> pixels;
    std::unique_ptr<Gdiplus::Bitmap> bitmap;
};

// Decodes the "PNG" resource id of the module into premultiplied BGRA; an
// empty result when the resource is missing or cannot be decoded.
LoadedPng loadPngResource(HMODULE module, uint64_t id);

}  // namespace Tiravo
