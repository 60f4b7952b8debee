#pragma once

#include "MonoPage.h"
#include "MonoRaster.h"
#include "SecondLine.h"
#include "Warning.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

class SystemInfo;

namespace mono {

// Samples of a load, newest first, one per collection cycle.
struct History {
    static constexpr size_t capacity = 106;  // the graph's columns
    std::array<uint8_t, capacity> values{};
    size_t count = 0;
    void push(int32_t percent);
    bool operator==(const History&) const = default;
};

// The mono statistics page: the processor's and the card's load (with a
// history each), temperature, memory and video memory, and the time. OK
// hides it all (quiet mode). Drawn again only when something shown changed.
class StatsPage : public Tiravo::MonoPage {
public:
    StatsPage(Tiravo::App* app, SystemInfo* info);
    ~StatsPage() override;

    static constexpr const wchar_t* pageName = L"mono statistics";

    bool update(bool isActive, const Tiravo::MonoButtons& buttons) override;
    void draw(const Tiravo::MonoButtons& buttons) override;
    void ok() override { quiet = !quiet; }
    Tiravo::MonoLabels buttonLabels() const override;

    bool isQuiet() const { return quiet; }
    const History& cpuHistory() const { return cpu; }
    const History& gpuHistory() const { return gpu; }

private:
    struct Scene;
    Scene gather();
    void render(const Scene& s);
    void renderProcessor(const Scene& s);
    void renderGraphics(const Scene& s);
    void renderClock(const Scene& s);

    SystemInfo* info;
    uint64_t cyclesSeen = 0;
    History cpu, gpu;
    bool quiet = false;
    std::unique_ptr<Scene> shown;  // what the surface holds; null before the first picture
    Raster picture;
    SecondLine clockLine;
    WarningState cpuLoadWarning, memoryWarning, cpuTemperatureWarning, gpuTemperatureWarning, videoMemoryWarning;
};

// A load graph: a baseline under the columns, newest at the right.
void drawHistory(Raster& r, int x, int y, int w, int h, const History& history);

}  // namespace mono
