#include "Page.h"

#include "Canvas.h"

namespace Tiravo {

Page::Page(std::wstring name, App* app)
    : name(std::move(name)),
      app(app),
      surface(std::make_unique<Gdiplus::Bitmap>(LcdWidth, LcdHeight, PixelFormat32bppPARGB)),
      graphics(std::make_unique<Gdiplus::Graphics>(surface.get())) {
    applyRenderingSettings(*graphics);
}

// Graphics goes before the surface it draws on (reverse declaration order).
Page::~Page() = default;

}  // namespace Tiravo
