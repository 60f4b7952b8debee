#include "MonoPlaceholderPages.h"

#include "App.h"
#include "SystemInfo.h"

#include <cstdio>
#include <ctime>

namespace {

constexpr size_t historyLength = 60;

void text(Gdiplus::Graphics& graphics, const Gdiplus::Font& font, const std::wstring& line, float x, float y) {
    Gdiplus::SolidBrush lit(Gdiplus::Color(255, 255, 255, 255));
    graphics.DrawString(line.c_str(), -1, &font, Gdiplus::PointF(x, y), &lit);
}

std::wstring timeNow() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_s(&local, &now);
    wchar_t buffer[16];
    std::swprintf(buffer, 16, L"%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
    return buffer;
}

}  // namespace

MonoFiguresPlaceholder::MonoFiguresPlaceholder(Tiravo::App* app, SystemInfo* info, Figures figures)
    : MonoPage(figures == Figures::Processor ? processorName : graphicsName, app), info(info), figures(figures) {
    countChanges();
}

bool MonoFiguresPlaceholder::update(bool, const Tiravo::MonoButtons&) {
    // One sample per collection cycle, whichever page is shown.
    if (info->cycles() != sampledCycles && figures == Figures::Processor) {
        sampledCycles = info->cycles();
        history.push_back(info->stats.cpuLoad);
        if (history.size() > historyLength) history.pop_front();
    }
    return true;
}

void MonoFiguresPlaceholder::draw(const Tiravo::MonoButtons&) {
    std::wstring time = timeNow();
    if (info->cycles() == seenCycles && time == shownTime) return;
    seenCycles = info->cycles();
    shownTime = time;

    // 1. The panel dark.
    surface.clear();
    Gdiplus::Graphics& g = graphics();
    const SystemStats& stats = info->stats;
    wchar_t line[64];
    if (figures == Figures::Processor) {
        // 2. The figures on the left, the time below them.
        std::swprintf(line, 64, L"CPU %d%%", stats.cpuLoad);
        text(g, font, line, 0, 0);
        std::swprintf(line, 64, L"RAM %d%%", stats.ramUsage);
        text(g, font, line, 0, 14);
        text(g, font, time, 0, 28);
        // 3. The load's history as bars on the right, newest rightmost.
        Gdiplus::SolidBrush lit(Gdiplus::Color(255, 255, 255, 255));
        int x = Tiravo::MonoWidth - static_cast<int>(history.size());
        for (int32_t load : history) {
            int height = (load * (Tiravo::MonoHeight - 2) + 99) / 100;
            if (height > 0) g.FillRectangle(&lit, x, Tiravo::MonoHeight - height, 1, height);
            ++x;
        }
    } else {
        std::swprintf(line, 64, L"GPU %u%%", stats.hasGpu ? stats.gpu.load : 0u);
        text(g, font, line, 0, 0);
        text(g, font, stats.hasGpu ? stats.gpuName : L"No graphics card", 0, 14);
        text(g, font, time, 0, 28);
    }
    surfaceChanged();
}

MonoOptionsPlaceholder::MonoOptionsPlaceholder(Tiravo::App* app) : MonoPage(pageName, app) { countChanges(); }

std::vector<std::wstring> MonoOptionsPlaceholder::menuItems() const { return {L"About", L"Settings", L"Exit Applet"}; }

Tiravo::MonoChoice MonoOptionsPlaceholder::choose(int index) {
    switch (index) {
    case 0:
        return Tiravo::MonoChoice::run(Tiravo::CommandAbout);
    case 1:
        return Tiravo::MonoChoice::run(Tiravo::CommandSettings);
    default:
        return Tiravo::MonoChoice::exit();
    }
}

void MonoOptionsPlaceholder::draw(const Tiravo::MonoButtons&) {
    if (drawnIndex == selectedIndex()) return;
    drawnIndex = selectedIndex();
    // 1. The panel dark; 2. each item, the chosen one behind a lit bar.
    surface.clear();
    Gdiplus::Graphics& g = graphics();
    Gdiplus::SolidBrush lit(Gdiplus::Color(255, 255, 255, 255));
    Gdiplus::SolidBrush dark(Gdiplus::Color(255, 0, 0, 0));
    std::vector<std::wstring> items = menuItems();
    for (int i = 0; i < static_cast<int>(items.size()); ++i) {
        float y = static_cast<float>(i * 14);
        if (i == drawnIndex) g.FillRectangle(&lit, 0, i * 14, Tiravo::MonoWidth, 14);
        g.DrawString(items[i].c_str(), -1, &font, Gdiplus::PointF(2, y), i == drawnIndex ? &dark : &lit);
    }
    surfaceChanged();
}
