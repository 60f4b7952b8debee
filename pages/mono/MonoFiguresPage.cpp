#include "MonoFiguresPage.h"

#include "MoreFiguresText.h"
#include "MonoLabels.h"
#include "MonoText.h"
#include "ProcessorGroups.h"
#include "SystemInfo.h"

#include <algorithm>

namespace mono {

namespace {

// The bars stand on a baseline at y 9, right of their caption.
constexpr int barsLeft = 18, barsWidth = width - barsLeft, barsHeight = 9;
constexpr size_t maxColumns = 64;  // past that, neighbours share a bar
constexpr int maxPitch = 10;
constexpr int networkTop = 11, disksTop = 19, programTop = 27, uptimeTop = 36;
// Each rate: its sign and the figure left-aligned beside it.
constexpr int firstSign = 20, secondSign = 90, signWidth = 8;

}  // namespace

FiguresPage::FiguresPage(Tiravo::App* app, SystemInfo* info) : Tiravo::MonoPage(pageName, app), info(info) {
    countChanges();
}

// The process list (a walk of every process), and the network and disks
// every second, only while shown.
void FiguresPage::onActivate() { info->watchPage(true); }
void FiguresPage::onDeactivate() { info->watchPage(false); }

Tiravo::MonoLabels FiguresPage::buttonLabels() const { return viewLabels(L""); }

bool FiguresPage::update(bool, const Tiravo::MonoButtons&) { return true; }

void FiguresPage::draw(const Tiravo::MonoButtons&) {
    const MoreFigures& figures = info->stats.more;
    const Preferences& prefs = info->getPreferences();
    if (drawn && figures == shown && !warnings.differs(prefs)) return;
    warnings.take(prefs);
    render(figures);
    picture.writeTo(surface.bitmap());
    shown = figures;
    drawn = true;
    surfaceChanged();
}

void FiguresPage::render(const MoreFigures& f) {
    picture.clear();
    renderProcessors(f);
    renderRates(f);
    renderProgram(f);
    picture.text(width / 2, uptimeTop, L"Uptime " + uptimeText(f.uptimeMs), Align::Centre);
}

void FiguresPage::renderProcessors(const MoreFigures& f) {
    Raster& r = picture;
    if (f.processorLoads.empty()) {
        barWarnings.clear();
        r.text(0, 1, L"CPU");
        r.text(barsLeft + 2, 1, fitText(L"No figures for each processor", barsWidth - 2));
        return;
    }
    const std::vector<int32_t> columns = groupedLoads(f.processorLoads, maxColumns);
    if (barWarnings.size() != columns.size()) barWarnings.assign(columns.size(), WarningState{});
    const int n = static_cast<int>(columns.size());
    const int pitch = std::clamp(barsWidth / n, 1, maxPitch);
    const int gap = pitch >= 2 ? 1 : 0;
    // A bar past its threshold inverts the caption: bars this thin cannot
    // be inverted themselves and stay readable.
    bool warm = false;
    int x = barsLeft + (barsWidth - pitch * n) / 2;
    for (size_t i = 0; i < columns.size(); ++i) {
        const int height = filled(columns[i], barsHeight);
        r.fill(x, barsHeight - height, pitch - gap, height);
        warm = barWarnings[i].follow(columns[i], warnings.thresholds, warnings.enabled) != Warning::None || warm;
        x += pitch;
    }
    r.fill(barsLeft, barsHeight, barsWidth, 1);
    r.figure(1, 1, L"CPU", Align::Left, warm);
}

void FiguresPage::renderRates(const MoreFigures& f) {
    // A row of two rates, each behind its sign; without figures, what is missing.
    auto rates = [this](int y, const wchar_t* caption, bool has, const wchar_t* firstName, uint64_t first,
                        const wchar_t* secondName, uint64_t second, const wchar_t* missing) {
        Raster& r = picture;
        r.text(0, y, caption);
        if (!has) {
            r.text(firstSign, y, fitText(missing, width - firstSign));
            return;
        }
        r.text(firstSign, y, firstName);
        r.text(firstSign + signWidth, y, rateText(first));
        r.text(secondSign, y, secondName);
        r.text(secondSign + signWidth, y, rateText(second));
    };
    rates(networkTop, L"Net", f.hasNetwork, L"\x2193", f.receiveRate, L"\x2191", f.sendRate, L"No network figures");
    // Never a 0 that looks measured.
    rates(disksTop, L"Disk", f.hasDisks, L"R", f.readRate, L"W", f.writeRate, L"No disk figures on this system");
}

void FiguresPage::renderProgram(const MoreFigures& f) {
    Raster& r = picture;
    switch (f.programs) {
    case MoreFigures::Programs::NotWatched: return;
    case MoreFigures::Programs::Measuring: r.text(0, programTop, L"Measuring\x2026"); return;
    case MoreFigures::Programs::Unavailable: r.text(0, programTop, L"No program figures"); return;
    case MoreFigures::Programs::Shown: break;
    }
    if (std::min(f.programCount, busiestCount) == 0) {
        r.text(0, programTop, L"All idle");
        return;
    }
    const std::wstring share = shareText(f.busiest[0].tenths);
    const int shareLeft = r.text(width, programTop, share, Align::Right);
    r.text(0, programTop, fitText(f.busiest[0].name, shareLeft - 4));
}

}  // namespace mono
