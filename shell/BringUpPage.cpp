#include "BringUpPage.h"

#include <string>

BringUpPage::BringUpPage(Tiravo::App* app) : Tiravo::Page(L"main", app) {}

void BringUpPage::loadResources(Tiravo::Canvas*) {}

bool BringUpPage::update(bool, const Tiravo::ButtonState* buttons) {
    ++frame;
    return !buttons->cancel;
}

void BringUpPage::draw(Tiravo::Canvas*, const Tiravo::ButtonState* buttons) {
    using namespace Gdiplus;
    SolidBrush background(Color(255, 24, 40, 72));
    graphics->FillRectangle(&background, 0, 0, 320, 240);

    FontFamily arial(L"Arial");
    Font large(&arial, 24, FontStyleRegular, UnitPixel);
    Font small(&arial, 15, FontStyleRegular, UnitPixel);
    SolidBrush white(Color(255, 255, 255, 255));
    SolidBrush yellow(Color(255, 255, 220, 64));

    graphics->DrawString(L"Pendravine", -1, &large, PointF(12, 12), &white);
    std::wstring frameText = L"frame " + std::to_wstring(frame);
    graphics->DrawString(frameText.c_str(), -1, &small, PointF(12, 48), &white);

    static const wchar_t* const names[] = {L"up", L"right", L"down", L"left", L"menu", L"ok", L"cancel"};
    const uint8_t* held = reinterpret_cast<const uint8_t*>(buttons) + Tiravo::ButtonCount;
    std::wstring heldText = L"held:";
    for (int i = 0; i < Tiravo::ButtonCount; ++i)
        if (held[i]) heldText += std::wstring(L" ") + names[i];
    graphics->DrawString(heldText.c_str(), -1, &small, PointF(12, 80), &yellow);
    graphics->DrawString(L"Cancel ends the program", -1, &small, PointF(12, 212), &white);
}
