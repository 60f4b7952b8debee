#include "MoreFiguresPage.h"

#include "App.h"
#include "Canvas.h"
#include "Graph.h"
#include "MoreFiguresText.h"
#include "Probe.h"
#include "ProcessorGroups.h"
#include "Rates.h"
#include "SystemInfo.h"
#include "Transition.h"

#include <algorithm>

using Gdiplus::Color;
using Gdiplus::RectF;
using Gdiplus::SolidBrush;

namespace {

constexpr uint64_t backgroundId = 108;

// The dark interiors of the panels; the frame around them is grey.
struct Box {
    int x, y, width, height;
};
constexpr Box panels[] = {
    {4, 4, 312, 60},     // processors
    {4, 68, 154, 64},    // receive
    {162, 68, 154, 64},  // send
    {4, 136, 108, 72},   // disks
    {116, 136, 200, 72}, // programs
};
constexpr Box band{4, 212, 312, 28};  // black, for the uptime

constexpr uint32_t teal = 0xFF00C8C8, green = 0xFF32C864, yellow = 0xFFC8C850, white = 0xFFFFFFFF;

// Processor bars: 308 wide, 38 high, standing on y 61.
constexpr int barsLeft = 6, barsWidth = 308, barsBottom = 61, barsHeight = 38;
constexpr size_t maxColumns = 64;  // past that, neighbours share a column
constexpr uint32_t barTrack = 0x30FFFFFF, barColour = 0xC8FF3C00;

// Network graphs: one column a second, newest at the right, 40 high on y 130.
constexpr int graphBottom = 130, graphHeight = 40;
constexpr int receiveNewest = 155, sendNewest = 313;
constexpr uint32_t receiveColumn = 0x9632C864, sendColumn = 0x9600C8C8;

constexpr int programRows[] = {155, 172, 189};

}  // namespace

// Fonts and string formats live as long as the page.
struct MoreFiguresPage::Tools {
    Tools() {
        topRight.SetAlignment(Gdiplus::StringAlignmentFar);
        topRight.SetLineAlignment(Gdiplus::StringAlignmentNear);
        centred.SetAlignment(Gdiplus::StringAlignmentCenter);
        centred.SetLineAlignment(Gdiplus::StringAlignmentCenter);
        // A long name ends in an ellipsis inside its box, on one line.
        name.SetFormatFlags(Gdiplus::StringFormatFlagsNoWrap);
        name.SetTrimming(Gdiplus::StringTrimmingEllipsisCharacter);
    }
    Gdiplus::StringFormat topRight;
    Gdiplus::StringFormat centred;
    Gdiplus::StringFormat name;
    Gdiplus::FontFamily arial{L"Arial"};
    Gdiplus::Font font20{&arial, 20, Gdiplus::FontStyleRegular, Gdiplus::UnitPixel};
    Gdiplus::Font font15{&arial, 15, Gdiplus::FontStyleRegular, Gdiplus::UnitPixel};
};

MoreFiguresPage::MoreFiguresPage(Tiravo::App* app, SystemInfo* info)
    : Tiravo::Page(pageName, app),
      tools(std::make_unique<Tools>()),
      recorder(std::make_unique<Tiravo::Recorder>()),
      info(info) {
    countChanges();
}

MoreFiguresPage::~MoreFiguresPage() = default;

void MoreFiguresPage::loadResources(Tiravo::Canvas* canvas) {
    backgroundImage = canvas->loadImage(backgroundId, false);
    baseMade = false;
    drawn = false;
}

// The process list (a walk of every process), and the network (the adapter
// list) and disks every second, only while shown.
void MoreFiguresPage::onActivate() { info->watchPage(true); }
void MoreFiguresPage::onDeactivate() { info->watchPage(false); }

bool MoreFiguresPage::update(bool, const Tiravo::ButtonState*) { return true; }

void MoreFiguresPage::draw(Tiravo::Canvas*, const Tiravo::ButtonState* buttons) {
    // Back to the statistics; the surface keeps its picture to slide away.
    if (buttons->cancel || buttons->menu) {
        app->switchPage(app->getMainPage(), Tiravo::SlideFromLeft);
        return;
    }
    const MoreFigures& figures = info->stats.more;
    const Preferences& prefs = info->getPreferences();
    if (drawn && figures == shown && !warnings.differs(prefs)) return;
    warnings.take(prefs);
    render(figures);
    shown = figures;
    drawn = true;
    surfaceChanged();
}

void MoreFiguresPage::makeBase() {
    // By GDI+ once: black below (without a background the panels still
    // lie on something opaque), the background, the panels multiplied in,
    // the black band and the captions.
    graphics->Clear(Color(0xFF000000));
    if (backgroundImage)
        graphics->DrawImage(backgroundImage, 0, 0, static_cast<INT>(backgroundImage->GetWidth()),
                            static_cast<INT>(backgroundImage->GetHeight()));
    Gdiplus::Bitmap frame(Tiravo::LcdWidth, Tiravo::LcdHeight, PixelFormat32bppPARGB);
    {
        Gdiplus::Graphics g(&frame);
        Tiravo::applyRenderingSettings(g);
        g.Clear(Color(0xFFFFFFFF));
        SolidBrush grey(Color(0xFFA0A0A0)), dark(Color(0xFF404040)), black(Color(0xFF000000));
        g.FillRectangle(&grey, 1, 1, 318, 239);
        for (const Box& b : panels) g.FillRectangle(&dark, b.x, b.y, b.width, b.height);
        g.FillRectangle(&black, band.x, band.y, band.width, band.height);
    }
    Tiravo::blendImages(surface.get(), &frame, Tiravo::Multiply);
    const Tools& t = *tools;
    SolidBrush tealBrush{Color(teal)}, greenBrush{Color(green)};
    graphics->DrawString(L"CPU", -1, &t.font15, RectF(6, 5, 0, 0), nullptr, &tealBrush);
    graphics->DrawString(L"Receive", -1, &t.font15, RectF(6, 69, 0, 0), nullptr, &greenBrush);
    graphics->DrawString(L"Send", -1, &t.font15, RectF(164, 69, 0, 0), nullptr, &tealBrush);
    graphics->DrawString(L"Disks", -1, &t.font15, RectF(6, 137, 0, 0), nullptr, &tealBrush);
    graphics->DrawString(L"Busiest programs", -1, &t.font15, RectF(118, 137, 0, 0), nullptr, &tealBrush);
    Tiravo::readPicture(surface.get(), base);
    baseMade = true;
}

void MoreFiguresPage::render(const MoreFigures& f) {
    Tiravo::ProbeScope part(Tiravo::Part::Render);
    if (!baseMade) makeBase();
    work = base;
    directCount = 0;
    renderProcessors(f);
    renderNetwork(f);
    renderDisks(f);
    renderPrograms(f);
    renderUptime(f);
    Tiravo::writePicture(surface.get(), work);
    // The texts seen for the first time, over everything else (no fill lies
    // over a text).
    for (size_t i = 0; i < directCount; ++i) {
        const Direct& d = direct[i];
        SolidBrush brush{Color(d.slot->drawnArgb)};
        graphics->DrawString(d.slot->drawn.c_str(), -1, d.font, d.layout, d.format, &brush);
    }
}

void MoreFiguresPage::renderProcessors(const MoreFigures& f) {
    const Tools& t = *tools;
    if (f.processorLoads.empty()) {
        barWarnings.clear();
        drawText(processorMessage, L"No figures for each processor", yellow, t.font15, RectF(6, 30, 0, 0), nullptr);
        return;
    }
    const size_t group = groupSize(f.processorLoads.size(), maxColumns);
    std::wstring count = std::to_wstring(f.processorLoads.size()) + L" logical processors";
    if (group > 1) count += L", " + std::to_wstring(group) + L" a bar";
    drawText(processorCount, count, teal, t.font15, RectF(314, 5, 0, 0), &t.topRight);

    const std::vector<int32_t> columns = groupedLoads(f.processorLoads, maxColumns);
    if (barWarnings.size() != columns.size()) barWarnings.assign(columns.size(), WarningState{});
    const int n = static_cast<int>(columns.size());
    const int pitch = barsWidth / n;
    const int gap = pitch >= 8 ? 2 : pitch >= 3 ? 1 : 0;
    int x = barsLeft + (barsWidth - pitch * n) / 2;
    for (size_t i = 0; i < columns.size(); ++i) {
        const int height = std::clamp(columns[i], 0, 100) * barsHeight / 100;
        Tiravo::fillRect(work, x, barsBottom - barsHeight + 1, pitch - gap, barsHeight, barTrack);
        Tiravo::fillRect(work, x, barsBottom + 1 - height, pitch - gap, height, processorBarColour(i, columns[i]));
        x += pitch;
    }
}

uint32_t MoreFiguresPage::processorBarColour(size_t bar, int32_t load) {
    return warningFill(barWarnings[bar].follow(load, warnings.thresholds, warnings.enabled), barColour);
}

void MoreFiguresPage::renderNetwork(const MoreFigures& f) {
    const Tools& t = *tools;
    if (!f.hasNetwork) {
        drawText(networkMessage, L"No network figures", yellow, t.font15, RectF(6, 95, 0, 0), nullptr);
        drawText(networkMessage2, L"No network figures", yellow, t.font15, RectF(164, 95, 0, 0), nullptr);
        return;
    }
    auto graph = [&](const std::array<uint64_t, rateHistoryLength>& history, int newest, uint32_t colour) {
        const size_t count = std::min(f.historyCount, history.size());
        const uint64_t scale = graphScale(history.data(), count);
        for (size_t i = 0; i < count; ++i) {
            const int height = columnHeight(history[i], scale, graphHeight);
            Tiravo::fillRect(work, newest - static_cast<int>(i), graphBottom + 1 - height, 1, height, colour);
        }
    };
    graph(f.receiveHistory, receiveNewest, receiveColumn);
    graph(f.sendHistory, sendNewest, sendColumn);
    drawText(receiveRate, rateText(f.receiveRate), green, t.font15, RectF(156, 69, 0, 0), &t.topRight);
    drawText(sendRate, rateText(f.sendRate), teal, t.font15, RectF(314, 69, 0, 0), &t.topRight);
}

void MoreFiguresPage::renderDisks(const MoreFigures& f) {
    const Tools& t = *tools;
    if (!f.hasDisks) {
        // Never a 0 that looks measured.
        drawText(diskMessage, L"No disk figures", yellow, t.font15, RectF(6, 157, 0, 0), nullptr);
        drawText(diskMessage2, L"on this system", yellow, t.font15, RectF(6, 177, 0, 0), nullptr);
        return;
    }
    drawText(diskMessage, L"Read", teal, t.font15, RectF(6, 157, 0, 0), nullptr);
    drawText(diskMessage2, L"Write", teal, t.font15, RectF(6, 177, 0, 0), nullptr);
    drawText(readRate, rateText(f.readRate), white, t.font15, RectF(110, 157, 0, 0), &t.topRight);
    drawText(writeRate, rateText(f.writeRate), white, t.font15, RectF(110, 177, 0, 0), &t.topRight);
}

void MoreFiguresPage::renderPrograms(const MoreFigures& f) {
    const Tools& t = *tools;
    const RectF first(118, static_cast<float>(programRows[0]), 0, 0);
    switch (f.programs) {
    case MoreFigures::Programs::NotWatched: return;
    case MoreFigures::Programs::Measuring:
        drawText(programMessage, L"Measuring\x2026", yellow, t.font15, first, nullptr);
        return;
    case MoreFigures::Programs::Unavailable:
        drawText(programMessage, L"No program figures", yellow, t.font15, first, nullptr);
        return;
    case MoreFigures::Programs::Shown: break;
    }
    const size_t count = std::min(f.programCount, busiestCount);
    if (count == 0) {
        drawText(programMessage, L"All idle", white, t.font15, first, nullptr);
        return;
    }
    for (size_t i = 0; i < count; ++i) {
        const float y = static_cast<float>(programRows[i]);
        drawText(programNames[i], f.busiest[i].name, white, t.font15, RectF(118, y, 142, 17), &t.name);
        drawText(programShares[i], shareText(f.busiest[i].tenths), white, t.font15, RectF(314, y, 0, 0),
                 &t.topRight);
    }
}

void MoreFiguresPage::renderUptime(const MoreFigures& f) {
    drawText(uptime, L"Uptime " + uptimeText(f.uptimeMs), white, tools->font20, RectF(160, 225, 0, 0),
             &tools->centred);
}

void MoreFiguresPage::drawText(Text& slot, const std::wstring& text, uint32_t argb, const Gdiplus::Font& font,
                           const RectF& layout, const Gdiplus::StringFormat* format) {
    const bool known = slot.recorded && slot.text == text && slot.argb == argb;
    // New since the last picture: by GDI+ at the end. Recording its coverage
    // pays only for a text that stays.
    if (!known && (slot.drawn != text || slot.drawnArgb != argb) && directCount < direct.size()) {
        slot.drawn = text;
        slot.drawnArgb = argb;
        direct[directCount++] = Direct{&slot, &font, layout, format};
        return;
    }
    // What GDI+ covers depends on the string alone, not on what lies below.
    if (!known) {
        slot.coverage = recorder->record([&](Gdiplus::Graphics& g) {
            SolidBrush brush{Color(argb)};
            g.DrawString(text.c_str(), -1, &font, layout, format, &brush);
        });
        slot.text = text;
        slot.argb = argb;
        slot.recorded = true;
    }
    Tiravo::blend(work, slot.coverage, argb & 0xFFFFFF);
}
