#pragma once

#include "MonoPage.h"
#include "MonoRaster.h"
#include "MoreFigures.h"
#include "Preferences.h"
#include "Warning.h"

#include <vector>

class SystemInfo;

namespace mono {

// The More figures on the mono LCD: a bar per logical processor (neighbours
// sharing one past 64), the network's and the disks' rates, the busiest
// program and the uptime. While it is shown the collector reads the process
// list, the network and the disks every second, as for the colour page.
class FiguresPage : public Tiravo::MonoPage {
public:
    FiguresPage(Tiravo::App* app, SystemInfo* info);
    static constexpr const wchar_t* pageName = L"mono more figures";

    void onActivate() override;
    void onDeactivate() override;
    bool update(bool isActive, const Tiravo::MonoButtons& buttons) override;
    void draw(const Tiravo::MonoButtons& buttons) override;
    // OK does nothing here.
    Tiravo::MonoLabels buttonLabels() const override;

private:
    void render(const MoreFigures& f);
    void renderProcessors(const MoreFigures& f);
    void renderRates(const MoreFigures& f);
    void renderProgram(const MoreFigures& f);

    SystemInfo* info;
    bool drawn = false;
    MoreFigures shown;
    LoadWarningChoice warnings;  // the choice the picture was drawn with
    std::vector<WarningState> barWarnings;  // one per bar
    Raster picture;
};

}  // namespace mono
