/*
 * Samples the loads once per collection cycle and turns the current statistics into a picture of
 * figures, graphs and a clock. Updating only feeds the histories; drawing gathers a scene,
 * compares it with the last one drawn, and renders and copies it to the surface when they differ.
 * Gathering also advances the warning states, which live on between frames, so it is more than a
 * plain read. Quiet mode stops at an empty scene, while the histories keep filling behind it.
 */
#include "MonoStatsPage.h"

#include "ClockText.h"
#include "FigureText.h"
#include "MonoFont.h"
#include "MonoLabels.h"
#include "MonoText.h"
#include "SystemInfo.h"

#include <algorithm>

namespace mono {

namespace {

// Left the captions and figures, right the graphs: the figures end at x 50,
// the graphs' axis stands at 53 with one column a sample right of it.
constexpr int figuresRight = 51;
// The graph is 160 - 53 = 107 wide: one column for the axis and 106 for samples, the capacity of
// History. Change them together.
constexpr int graphLeft = 53, graphWidth = width - graphLeft, graphHeight = 17;
// With 17 rows each, the graphs cover rows 0 to 16 and 18 to 34, which leaves a dark row between
// them and one above the clock.
constexpr int processorTop = 0, graphicsTop = 18, clockTop = 36;
constexpr int lineStep = 9;
// Text here starts at 56, so its halo or warning box begins at 55 and leaves the axis at 53 whole.
constexpr int hintLeft = graphLeft + 3;

}  // namespace

void History::push(int32_t percent) {
    // Moves every sample one place older and drops the oldest. The ranges overlap towards the end,
    // so the copy has to run backwards: 7, 5, 3 becomes 7, 7, 5, 3 and then takes the new value in
    // front.
    std::copy_backward(values.begin(), values.end() - 1, values.end());
    // The clamp also keeps the value within what a uint8_t holds.
    values[0] = static_cast<uint8_t>(std::clamp(percent, 0, 100));
    count = std::min(count + 1, capacity);
}

void drawHistory(Raster& r, int x, int y, int w, int h, const History& history) {
    r.fill(x, y, 1, h);          // the axis
    r.fill(x, y + h - 1, w, 1);  // the baseline
    // Only samples really taken are drawn, so a new graph grows from the right edge.
    const int columns = std::min<int>(static_cast<int>(history.count), w - 1);
    for (int i = 0; i < columns; ++i) {
        const int height = filled(history.values[static_cast<size_t>(i)], h - 1);
        // Columns stand on the baseline: with h = 17 a 50% sample is 8 pixels high, from row y + 8
        // to y + 15. A sample of 0 draws nothing.
        r.fill(x + w - 1 - i, y + h - 1 - height, 1, height);
    }
}

// Everything the picture depends on: equal scenes draw equal pictures.
struct StatsPage::Scene {
    bool quiet = false;
    int32_t cpuLoad = 0, memory = 0;
    bool cpuLoadWarm = false, memoryWarm = false;
    // A copy, not a reference, so that the scene kept as shown still differs after the next push.
    // Since count is compared too, an unchanged load redraws until the history is full.
    History cpu;
    bool sensor = false;  // a sensor program answers
    std::wstring cpuTemperature, hint;
    bool cpuTemperatureWarm = false;
    bool hasGpu = false, gpuLoadShown = false, gpuTemperatureShown = false, videoMemoryShown = false;
    int32_t gpuLoad = 0, videoMemory = 0;
    bool gpuTemperatureWarm = false, videoMemoryWarm = false, gpuErrors = false;
    History gpu;
    std::wstring gpuTemperature;
    std::wstring clock;
    bool operator==(const Scene&) const = default;
};

namespace {

// "62°C": the colour page's text without the space, which costs a column
// of figures here.
std::wstring compactTemperature(const Temperature& t) {
    std::wstring text = temperatureText(t);
    text.erase(std::remove(text.begin(), text.end(), L' '), text.end());
    return text;
}

std::wstring percentText(int32_t percent) { return std::to_wstring(panelPercent(percent)) + L"%"; }

}  // namespace

StatsPage::StatsPage(Tiravo::App* app, SystemInfo* info)
    : Tiravo::MonoPage(pageName, app), info(info), shown(nullptr) {
    countChanges();
}

// Defined where Scene is complete, as the unique_ptr's deletion requires.
StatsPage::~StatsPage() = default;

Tiravo::MonoLabels StatsPage::buttonLabels() const {
    // The label names what OK will do next, not the present state.
    return viewLabels(quiet ? L"Show" : L"Quiet");
}

// The histories follow every cycle, shown or not, so the graph is current
// when the page comes back.
bool StatsPage::update(bool, const Tiravo::MonoButtons&) {
    const uint64_t cycles = info->cycles();
    // Frames come between cycles, and this keeps them from repeating a sample. If the counter
    // moved by several since the last update, one sample still goes in.
    if (cycles != cyclesSeen) {
        cyclesSeen = cycles;
        const SystemStats& stats = info->stats;
        cpu.push(panelPercent(stats.cpuLoad));
        // A cycle without a card load adds nothing, so the two graphs need not line up in time.
        if (stats.hasGpu && stats.gpu.hasLoad) gpu.push(panelPercent(stats.gpu.load));
    }
    return true;
}

void StatsPage::draw(const Tiravo::MonoButtons&) {
    if (drawChanged(shown, gather(), [this](const Scene& s) {
            render(s);
            picture.writeTo(surface.bitmap());
        }))
        surfaceChanged();
}

StatsPage::Scene StatsPage::gather() {
    Scene s;
    // The other fields keep their defaults, so quiet scenes compare equal and nothing is redrawn
    // while readings move. The warning states also stay where they were.
    if (quiet) {
        s.quiet = true;
        return s;
    }
    const SystemStats& stats = info->stats;
    const Preferences& prefs = info->getPreferences();
    const bool warn = prefs.warningColours;
    s.cpuLoad = stats.cpuLoad;
    s.cpuLoadWarm = cpuLoadWarning.follow(stats.cpuLoad, prefs.cpuLoad, warn) != Warning::None;
    s.memory = stats.ramUsage;
    s.memoryWarm = memoryWarning.follow(stats.ramUsage, prefs.memory, warn) != Warning::None;
    s.cpu = cpu;
    s.sensor = stats.sensorSourceAnswered;
    if (s.sensor) {
        const Temperature reading{stats.cpuTemp, stats.isFahrenheit};
        s.cpuTemperature = compactTemperature(shownTemperature(reading, prefs.temperatureUnit));
        // The warning judges the Celsius value, so the unit chosen for display does not affect it.
        s.cpuTemperatureWarm =
            cpuTemperatureWarning.follow(celsius(reading), prefs.cpuTemperature, warn) != Warning::None;
    } else {
        s.hint = stats.sensorHint;
        cpuTemperatureWarning.reset();
    }

    s.hasGpu = stats.hasGpu;
    const GpuStats card = stats.gpu;  // one copy for the whole panel
    if (s.hasGpu) {
        s.gpuLoadShown = card.hasLoad;
        s.gpuLoad = static_cast<int32_t>(card.load);
        s.gpu = gpu;
        s.videoMemoryShown = card.hasMemoryUsed;
        s.videoMemory = static_cast<int32_t>(card.memoryUsed);
        s.gpuTemperatureShown = card.hasTemperature;
        // The clock this page does not show; a missing figure it shows is an error here.
        s.gpuErrors = !card.hasLoad || !card.hasTemperature || !card.hasMemoryUsed;
    }
    // Without a card both shown flags are still false, so the video memory and temperature
    // warnings are reset in that case too.
    if (s.videoMemoryShown)
        s.videoMemoryWarm = videoMemoryWarning.follow(card.memoryUsed, prefs.videoMemory, warn) != Warning::None;
    else
        videoMemoryWarning.reset();
    if (s.gpuTemperatureShown) {
        const Temperature reading{card.temperature, false};  // cards give Celsius
        s.gpuTemperature = compactTemperature(shownTemperature(reading, prefs.temperatureUnit));
        s.gpuTemperatureWarm =
            gpuTemperatureWarning.follow(celsius(reading), prefs.gpuTemperature, warn) != Warning::None;
    } else {
        gpuTemperatureWarning.reset();
    }

    s.clock = clockLine.get(prefs.clock24Hour, [&] {
        std::tm now{};
        // An unreadable time gives an empty line, and the clock row stays dark.
        if (!info->readLocalTime(now)) return std::wstring();
        std::wstring line = timeOfDay(now, prefs.clock24Hour);
        // "3:07:09  PM": one space is enough in this font.
        if (auto gap = line.find(L"  "); gap != std::wstring::npos) line.erase(gap, 1);
        return line;
    });
    return s;
}

void StatsPage::render(const Scene& s) {
    picture.clear();
    if (s.quiet) return;  // quiet: nothing lit
    renderProcessor(s);
    renderGraphics(s);
    renderClock(s);
}

void StatsPage::renderProcessor(const Scene& s) {
    Raster& r = picture;
    r.text(0, processorTop, L"CPU");
    r.figure(figuresRight, processorTop, percentText(s.cpuLoad), Align::Right, s.cpuLoadWarm);
    r.text(0, processorTop + lineStep, L"RAM");
    r.figure(figuresRight, processorTop + lineStep, percentText(s.memory), Align::Right, s.memoryWarm);
    // The graph goes first: drawn after the text, its columns would light the dark pixels that
    // keep the text readable.
    drawHistory(r, graphLeft, processorTop, graphWidth, graphHeight, s.cpu);
    if (!s.sensor) {
        // The last readings stay in the record but are stale: the hint instead.
        int y = processorTop;
        for (const std::wstring& line : wrapLines(s.hint, width - hintLeft)) {
            r.haloText(hintLeft, y, line);
            y += lineStep;
        }
        return;
    }
    if (s.cpuTemperatureWarm)
        r.invertedText(hintLeft, processorTop, s.cpuTemperature);
    else
        r.haloText(hintLeft, processorTop, s.cpuTemperature);
}

void StatsPage::renderGraphics(const Scene& s) {
    Raster& r = picture;
    if (!s.hasGpu) {
        int y = graphicsTop;
        for (const std::wstring& line : wrapLines(L"No supported discrete GPU found", width)) {
            r.text(0, y, line);
            y += lineStep;
        }
        return;
    }
    r.text(0, graphicsTop, L"GPU");
    if (s.gpuLoadShown) {
        // This figure has no warning state, hence plain text rather than figure().
        r.text(figuresRight, graphicsTop, percentText(s.gpuLoad), Align::Right);
        drawHistory(r, graphLeft, graphicsTop, graphWidth, graphHeight, s.gpu);
    }
    if (s.videoMemoryShown) {
        r.text(0, graphicsTop + lineStep, L"VRAM");
        r.figure(figuresRight, graphicsTop + lineStep, percentText(s.videoMemory), Align::Right, s.videoMemoryWarm);
    }
    // The error line follows the temperature at 18 + 9 = 27, or takes its place at 18 when there
    // is none.
    int y = graphicsTop;
    if (s.gpuTemperatureShown) {
        if (s.gpuTemperatureWarm)
            r.invertedText(hintLeft, y, s.gpuTemperature);
        else
            r.haloText(hintLeft, y, s.gpuTemperature);
        y += lineStep;
    }
    if (s.gpuErrors) r.haloText(hintLeft, y, fitText(L"Errors fetching some data", width - hintLeft));
}

void StatsPage::renderClock(const Scene& s) { picture.text(width / 2, clockTop, s.clock, Align::Centre); }

}  // namespace mono
