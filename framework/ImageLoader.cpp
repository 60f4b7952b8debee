#include "ImageLoader.h"

#include "Canvas.h"
#include "ScopedWin.h"

#include <wincodec.h>

#include <cstring>

namespace Tiravo {
namespace {

// {E018945B-AA86-4008-9BD4-6777A1E40C11}
constexpr CLSID pngDecoder2 = {0xE018945B, 0xAA86, 0x4008, {0x9B, 0xD4, 0x67, 0x77, 0xA1, 0xE4, 0x0C, 0x11}};
// {389EA17B-5078-4CDE-B6EF-25C15175C751}
constexpr CLSID pngDecoder1 = {0x389EA17B, 0x5078, 0x4CDE, {0xB6, 0xEF, 0x25, 0xC1, 0x51, 0x75, 0xC7, 0x51}};
// {6FDDC324-4E03-4BFE-B185-3D77768DC910}
constexpr GUID pixelFormatPbgra = {0x6FDDC324, 0x4E03, 0x4BFE, {0xB1, 0x85, 0x3D, 0x77, 0x76, 0x8D, 0xC9, 0x10}};

// A global memory block the stream frees when released.
ComPtr<IStream> streamOver(const void* data, DWORD size) {
    ComPtr<IStream> stream;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    if (!block) return stream;
    void* target = GlobalLock(block);
    if (!target) {
        GlobalFree(block);
        return stream;
    }
    std::memcpy(target, data, size);
    GlobalUnlock(block);
    if (FAILED(CreateStreamOnHGlobal(block, TRUE, stream.put()))) GlobalFree(block);
    return stream;
}

ComPtr<IWICBitmapDecoder> createDecoder() {
    ComPtr<IWICBitmapDecoder> decoder;
    // The second decoder class is missing on older systems and under Wine;
    // the first one decodes the same files.
    if (FAILED(CoCreateInstance(pngDecoder2, nullptr, CLSCTX_INPROC_SERVER, IID_IWICBitmapDecoder,
                                decoder.putVoid())))
        CoCreateInstance(pngDecoder1, nullptr, CLSCTX_INPROC_SERVER, IID_IWICBitmapDecoder, decoder.putVoid());
    return decoder;
}

}  // namespace

LoadedPng loadPngResource(HMODULE module, uint64_t id) {
    LoadedPng result;
    if (id > 0xFFFF) return result;  // resource ids are 16 bits
    HRSRC info = FindResourceW(module, MAKEINTRESOURCEW(static_cast<WORD>(id)), L"PNG");
    if (!info) return result;
    DWORD size = SizeofResource(module, info);
    HGLOBAL resource = LoadResource(module, info);
    const void* bytes = resource ? LockResource(resource) : nullptr;
    if (!bytes || size == 0) return result;

    ComPtr<IStream> stream = streamOver(bytes, size);
    if (!stream) return result;
    ComPtr<IWICBitmapDecoder> decoder = createDecoder();
    if (!decoder || FAILED(decoder->Initialize(stream.get(), WICDecodeMetadataCacheOnLoad))) return result;

    UINT frames = 0;
    if (FAILED(decoder->GetFrameCount(&frames)) || frames != 1) return result;
    ComPtr<IWICBitmapFrameDecode> frame;
    if (FAILED(decoder->GetFrame(0, frame.put()))) return result;
    ComPtr<IWICBitmapSource> converted;
    if (FAILED(WICConvertBitmapSource(pixelFormatPbgra, frame.get(), converted.put()))) return result;
    frame.reset();
    decoder.reset();

    UINT width = 0, height = 0;
    if (FAILED(converted->GetSize(&width, &height)) || width == 0 || height == 0) return result;
    // Far larger than any LCD image: refuse rather than overflow the stride.
    if (width > 16384 || height > 16384) return result;
    UINT stride = width * 4;
    auto pixels = std::make_unique<BYTE[]>(static_cast<size_t>(stride) * height);
    if (FAILED(converted->CopyPixels(nullptr, stride, stride * height, pixels.get()))) return result;

    result.bitmap = std::make_unique<Gdiplus::Bitmap>(static_cast<INT>(width), static_cast<INT>(height),
                                                      static_cast<INT>(stride), PixelFormat32bppPARGB, pixels.get());
    result.pixels = std::move(pixels);
    return result;
}

Gdiplus::Bitmap* Canvas::loadImage(uint64_t id, bool isPng) {
    if (id == 0 || withheld.count(id)) return nullptr;
    if (auto cached = imageCache.find(id); cached != imageCache.end()) return cached->second.bitmap.get();

    HMODULE module = GetModuleHandleW(nullptr);
    CachedImage image;
    if (isPng) {
        LoadedPng png = loadPngResource(module, id);
        image.bitmap = std::move(png.bitmap);
        image.pixels = std::move(png.pixels);
    } else if (id <= 0xFFFF) {
        image.bitmap.reset(Gdiplus::Bitmap::FromResource(module, MAKEINTRESOURCEW(static_cast<WORD>(id))));
    }
    if (!image.bitmap) {
        MessageBoxW(nullptr, L"NULL", L"Tiravo Image load Error", MB_OK);
        return nullptr;
    }
    // Reading the status also resets the bitmap's own to Ok.
    lastStatus = image.bitmap->GetLastStatus();
    checkStatus(L"Failed to load bitmap");
    Gdiplus::Bitmap* bitmap = image.bitmap.get();
    imageCache.emplace(id, std::move(image));
    return bitmap;
}

void Canvas::withholdImage(uint64_t id) {
    withheld.insert(id);
    imageCache.erase(id);
}

}  // namespace Tiravo
