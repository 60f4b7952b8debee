#pragma once

#include "MoreFigures.h"
#include "Page.h"
#include "Preferences.h"
#include "Raster.h"
#include "Warning.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class SystemInfo;

// The More figures page: every logical processor's load, the network
// and disk rates, the busiest programs and the uptime. Reached with Cancel
// from the statistics page and left with Cancel or Menu. Drawn again only
// when a figure changed, in pixel memory over a background made once.
class MoreFiguresPage : public Tiravo::Page {
public:
    MoreFiguresPage(Tiravo::App* app, SystemInfo* info);
    ~MoreFiguresPage() override;

    void loadResources(Tiravo::Canvas* canvas) override;
    void onActivate() override;
    void onDeactivate() override;
    bool update(bool isActive, const Tiravo::ButtonState* buttons) override;
    void draw(Tiravo::Canvas* canvas, const Tiravo::ButtonState* buttons) override;

    static constexpr const wchar_t* pageName = L"More figures";

private:
    struct Tools;
    struct Text {
        std::wstring text;
        uint32_t argb = 0;
        bool recorded = false;
        Tiravo::Coverage coverage;
        // Drawn by GDI+ in the last picture, unrecorded: a text that changes
        // every second costs one drawing, not a recording, each time.
        std::wstring drawn;
        uint32_t drawnArgb = 0;
    };
    // A text that goes onto the surface by GDI+ after the picture.
    struct Direct {
        const Text* slot;
        const Gdiplus::Font* font;
        Gdiplus::RectF layout;
        const Gdiplus::StringFormat* format;
    };

    // One function per screen area, in drawing order.
    void render(const MoreFigures& f);
    void renderProcessors(const MoreFigures& f);
    void renderNetwork(const MoreFigures& f);
    void renderDisks(const MoreFigures& f);
    void renderPrograms(const MoreFigures& f);
    void renderUptime(const MoreFigures& f);
    void makeBase();
    // Warning colours of the processor bars: one bar's colour, which
    // follows that bar's level.
    uint32_t processorBarColour(size_t bar, int32_t load);
    void drawText(Text& slot, const std::wstring& text, uint32_t argb, const Gdiplus::Font& font,
                  const Gdiplus::RectF& layout, const Gdiplus::StringFormat* format);

    std::unique_ptr<Tools> tools;
    std::unique_ptr<Tiravo::Recorder> recorder;
    Tiravo::Picture base;  // background with the panels and captions
    bool baseMade = false;
    Tiravo::Picture work;
    bool drawn = false;  // since the resources were loaded
    MoreFigures shown;   // what the surface shows
    Text processorCount, processorMessage, receiveRate, sendRate, networkMessage, networkMessage2, readRate, writeRate, diskMessage,
        diskMessage2, programMessage, uptime;
    std::array<Text, busiestCount> programNames, programShares;
    std::array<Direct, 16> direct{};
    size_t directCount = 0;

    LoadWarningChoice warnings;  // the choice the picture was drawn with
    std::vector<WarningState> barWarnings;  // one per bar

    Gdiplus::Bitmap* backgroundImage = nullptr;
    SystemInfo* info;
};
