#pragma once

#include "Page.h"

#include <cstdint>
#include <list>

class Pendravine;
struct SystemStats;

// The statistics page: every figure of the collector's record, redrawn each
// frame, and the volume, microphone, screenshot and quiet-mode buttons.
class MainPage : public Tiravo::Page {
public:
    MainPage(Pendravine* application, Tiravo::Page* next);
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
    struct Frame;

    void drawBackground();
    void drawMail(const Frame& frame, const SystemStats& stats);
    void drawProcessorPanel(Tiravo::Canvas* canvas, const Frame& frame, const SystemStats& stats, bool push);
    void drawGraphicsPanel(Tiravo::Canvas* canvas, const Frame& frame, const SystemStats& stats, bool push);
    bool drawAudioControls(const Frame& frame, const Tiravo::ButtonState& buttons);
    void drawBarsAndIcons(const SystemStats& stats);
    void drawClock(const Frame& frame);
    void drawImage(Gdiplus::Bitmap* image, int x, int y);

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

    Pendravine* application;
    Tiravo::Page* nextPage;
};
