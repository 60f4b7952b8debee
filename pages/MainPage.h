#pragma once

#include "Page.h"
#include "Raster.h"
#include "SecondLine.h"
#include "Warning.h"

#include <cstdint>
#include <ctime>
#include <list>
#include <map>
#include <memory>
#include <string>

class SystemInfo;
struct GpuStats;
struct Preferences;
struct SystemStats;

// The statistics page: every figure of the collector's record, and the
// volume, microphone, screenshot and quiet-mode buttons. The picture is
// redrawn only when something it shows has changed, in pixel memory over a
// cached background, with each text's coverage kept until its string changes.
class MainPage : public Tiravo::Page {
public:
    MainPage(Tiravo::App* app, SystemInfo* info, Tiravo::Page* next);
    ~MainPage() override;

    void loadResources(Tiravo::Canvas* canvas) override;
    bool update(bool isActive, const Tiravo::ButtonState* buttons) override;
    void draw(Tiravo::Canvas* canvas, const Tiravo::ButtonState* buttons) override;

    // For tests and the frame benchmark.
    int32_t getSelectedChannel() const { return selectedChannel; }
    bool isQuiet() const { return quietMode; }
    bool isBlinkOn() const { return blinkOn; }
    const std::list<int32_t>& getCpuHistory() const { return cpuHistory; }
    const std::list<int32_t>& getGpuHistory() const { return gpuHistory; }

private:
    struct Tools;
    struct Scene;
    struct Text {
        std::wstring text;
        uint32_t argb = 0;
        bool recorded = false;
        Tiravo::Coverage coverage;
    };
    struct Patch {
        int x = 0, y = 0, width = 0, height = 0;
        std::vector<uint32_t> pixels;
    };

    Scene gather(const Tiravo::ButtonState& buttons, bool push, bool& screenshot);
    void gatherProcessorTexts(Scene& s, const SystemStats& stats, const Preferences& prefs);
    void gatherGraphicsTexts(Scene& s, const GpuStats& gpu, const std::wstring& name, const Preferences& prefs);
    const std::wstring& clockText(const Preferences& prefs);
    // The user's language's date that fits the band beside the time; made
    // again only when the day or the clock's form changes.
    const std::wstring& cachedLocalDate(const std::tm& now, bool hour24);
    // One function per screen area, in drawing order.
    void render(const Scene& scene);
    void renderMail(const Scene& scene);
    void renderProcessorPanel(const Scene& scene);
    void renderGraphicsPanel(const Scene& scene);
    void renderAudio(const Scene& scene);
    void renderStatusIcons(const Scene& scene);
    void renderClock(const Scene& scene);
    void makeBase();
    void drawText(Text& slot, const std::wstring& text, uint32_t argb, const Gdiplus::Font& font, float x, float y,
                  const Gdiplus::StringFormat* format);
    void drawGraph(int32_t y, int32_t value, int32_t barValue, const std::list<int32_t>& history, uint32_t level,
                   uint32_t bar, uint32_t pen, Text& caption, const wchar_t* captionText, uint32_t captionColour);
    void drawImage(Gdiplus::Bitmap* image, int x, int y);
    // A solid fill of the picture, as GDI+ makes it.
    void fill(int x, int y, int width, int height, uint32_t argb);

    std::unique_ptr<Tools> tools;
    std::unique_ptr<Tiravo::Recorder> recorder;
    std::unique_ptr<Scene> shown;  // what the surface holds; null before the first picture
    bool shownQuiet = false;
    Tiravo::Picture base;  // background times frame, labels over it
    bool baseMade = false;
    bool baseOpaque = true;
    Tiravo::Picture work;
    uint64_t cpuSamples = 0, gpuSamples = 0;
    std::map<Gdiplus::Bitmap*, Patch> patches;  // images over the bare background
    std::map<int64_t, Tiravo::Coverage> columns;  // history lines by graph top and height
    Text mailText, cpuCaption, gpuCaption, cpuLine, cpuSpeedText, voltage, cpuTemperature, gpuLine, gpuClock,
        gpuTemperature, gpuErrors, number, clock;

    // Each figure's warning level, kept from frame to frame for the hysteresis.
    WarningState cpuLoadWarning, memoryWarning, cpuTemperatureWarning, gpuTemperatureWarning, videoMemoryWarning;
    SecondLine clockLineShown;  // the clock's line
    struct FittedDate {
        int year = -1, month = -1, day = -1;
        bool hour24 = false;
        std::wstring text;
    } localDate;

    std::list<int32_t> cpuHistory;
    std::list<int32_t> gpuHistory;
    int32_t selectedChannel = 0;  // 0 none, 1 left, 2 right
    bool blinkOn = false;
    int32_t blinkPeriod = 8;
    int32_t blinkCountdown = 8;
    bool quietMode = false;

    Gdiplus::Bitmap* backgroundImage = nullptr;
    Gdiplus::Bitmap* mailImage = nullptr;
    Gdiplus::Bitmap* quietImage = nullptr;
    Gdiplus::Bitmap* frameImage = nullptr;
    Gdiplus::Bitmap* labelsImage = nullptr;
    Gdiplus::Bitmap* micImage = nullptr;
    Gdiplus::Bitmap* micMutedImage = nullptr;
    Gdiplus::Bitmap* speakerImage = nullptr;
    Gdiplus::Bitmap* speakerMutedImage = nullptr;
    Gdiplus::Bitmap* controllerFullImage = nullptr;
    Gdiplus::Bitmap* controllerMediumImage = nullptr;
    Gdiplus::Bitmap* controllerLowImage = nullptr;
    Gdiplus::Bitmap* controllerEmptyImage = nullptr;

    SystemInfo* info;
    Tiravo::Page* nextPage;
};
