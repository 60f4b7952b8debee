#include "MainPage.h"

#include "Canvas.h"
#include "FigureText.h"
#include "Graph.h"
#include "Pendravine.h"
#include "SystemInfo.h"
#include "Transition.h"

#include <string>

using Gdiplus::Color;
using Gdiplus::PointF;
using Gdiplus::RectF;
using Gdiplus::SolidBrush;

namespace {

constexpr auto relaxed = std::memory_order_relaxed;

enum ImageId : uint64_t {
    Background = 108,
    Mail = 104,
    Quiet = 105,
    FrameLayout = 107,
    Labels = 106,
    Mic = 130,
    MicMuted = 136,
    Speaker = 131,
    SpeakerMuted = 137,
    ControllerFull = 133,
    ControllerMedium = 135,
    ControllerLow = 134,
    ControllerEmpty = 132,
};

// The two graph panels: 201 wide, the side bar 4 to the right, 18 wide.
constexpr int32_t graphWidth = 201;
constexpr int32_t graphGap = 4;
constexpr int32_t barWidth = 18;

}  // namespace

// The fonts and string formats every area of one frame shares.
struct MainPage::Frame {
    Frame() {
        centred.SetAlignment(Gdiplus::StringAlignmentCenter);
        centred.SetLineAlignment(Gdiplus::StringAlignmentCenter);
        bottomRight.SetAlignment(Gdiplus::StringAlignmentFar);
        bottomRight.SetLineAlignment(Gdiplus::StringAlignmentFar);
        topLeft.SetAlignment(Gdiplus::StringAlignmentNear);
        topLeft.SetLineAlignment(Gdiplus::StringAlignmentNear);
    }
    Gdiplus::StringFormat centred;
    Gdiplus::StringFormat bottomRight;
    Gdiplus::StringFormat topLeft;
    Gdiplus::FontFamily arial{L"Arial"};
    Gdiplus::Font font20{&arial, 20, Gdiplus::FontStyleRegular, Gdiplus::UnitPixel};
    Gdiplus::Font font15{&arial, 15, Gdiplus::FontStyleRegular, Gdiplus::UnitPixel};
};

MainPage::MainPage(Pendravine* application, Tiravo::Page* next)
    : Tiravo::Page(L"main", application), application(application), nextPage(next) {}

MainPage::~MainPage() = default;

void MainPage::loadResources(Tiravo::Canvas* canvas) {
    backgroundImage = canvas->loadImage(Background, false);
    mailImage = canvas->loadImage(Mail, false);
    quietImage = canvas->loadImage(Quiet, false);
    frameImage = canvas->loadImage(FrameLayout, false);
    labelsImage = canvas->loadImage(Labels, true);
    micImage = canvas->loadImage(Mic, true);
    micMutedImage = canvas->loadImage(MicMuted, true);
    speakerImage = canvas->loadImage(Speaker, true);
    speakerMutedImage = canvas->loadImage(SpeakerMuted, true);
    controllerFullImage = canvas->loadImage(ControllerFull, true);
    controllerMediumImage = canvas->loadImage(ControllerMedium, true);
    controllerLowImage = canvas->loadImage(ControllerLow, true);
    controllerEmptyImage = canvas->loadImage(ControllerEmpty, true);
}

bool MainPage::update(bool, const Tiravo::ButtonState*) {
    // The blink runs on whichever page is shown.
    if (blinkCountdown > 0) {
        --blinkCountdown;
    } else {
        blinkOn = !blinkOn;
        blinkCountdown = blinkPeriod;
    }
    application->getSystemInfo()->tick();
    return true;
}

void MainPage::draw(Tiravo::Canvas* canvas, const Tiravo::ButtonState* buttons) {
    SystemInfo* info = application->getSystemInfo();

    // 1. Menu: the surface keeps its picture, which is what slides away.
    if (buttons->menu) {
        application->switchPage(nextPage, Tiravo::SlideFromBottom);
        return;
    }
    // 2. Fonts and formats of this frame.
    Frame frame;
    // 3.
    if (buttons->ok) quietMode = !quietMode;

    if (quietMode) {
        // 4. Only the quiet picture; no button but OK and Menu acts.
        drawImage(quietImage, 0, 0);
    } else {
        const SystemStats& stats = info->stats;
        drawBackground();                                        // 5.
        drawMail(frame, stats);                                  // 6.
        drawProcessorPanel(canvas, frame, stats, info->updated); // 7.
        drawGraphicsPanel(canvas, frame, stats, info->updated);  // 8.
        bool screenshot = drawAudioControls(frame, *buttons);    // 9.
        drawBarsAndIcons(stats);                                 // 10.
        drawClock(frame);                                        // 11.
        if (screenshot) canvas->saveScreenshot();
    }
    // 12. One history sample per collection cycle at most.
    info->updated = false;
}

void MainPage::drawImage(Gdiplus::Bitmap* image, int x, int y) {
    // Pixel size, whatever resolution the image carries.
    if (image)
        graphics->DrawImage(image, x, y, static_cast<INT>(image->GetWidth()), static_cast<INT>(image->GetHeight()));
}

void MainPage::drawBackground() {
    drawImage(backgroundImage, 0, 0);
    // Panel interiors and borders darken the metal; white leaves it.
    if (frameImage) Tiravo::blendImages(surface.get(), frameImage, Tiravo::Multiply);
    drawImage(labelsImage, 0, 0);
}

void MainPage::drawMail(const Frame& frame, const SystemStats& stats) {
    if (stats.unreadMail <= 0) return;
    Gdiplus::Font font24(&frame.arial, 24, Gdiplus::FontStyleRegular, Gdiplus::UnitPixel);
    SolidBrush brush(Color(0xFF005DAF));
    drawImage(mailImage, 235, 155);
    std::wstring text = L"x" + std::to_wstring(stats.unreadMail);
    graphics->DrawString(text.c_str(), -1, &font24, RectF(270, 154, 0, 0), &frame.topLeft, &brush);
}

void MainPage::drawProcessorPanel(Tiravo::Canvas* canvas, const Frame& frame, const SystemStats& stats, bool push) {
    SolidBrush level(Color(0x64FF0000));
    SolidBrush text(Color(0xFF00C8C8));
    SolidBrush memory(Color(0xC8FF3C00));
    Gdiplus::Pen history(Color(0x96FF0000), 1.0f);

    canvas->drawHistoryGraph(*graphics, L"CPU", text, panelPercent(stats.cpuLoad), cpuHistory, level, memory, history,
                             4, 4, graphWidth, graphGap, barWidth, panelPercent(stats.ramUsage), push);

    if (!stats.coreTempRunning) {
        // The last readings stay in the record but are stale.
        graphics->DrawString(L"Start CoreTemp!", -1, &frame.font15, PointF(4, 6), &text);
        return;
    }
    graphics->DrawString(stats.cpuName.c_str(), -1, &frame.font15, PointF(4, 6), &text);
    graphics->DrawString(stats.cpuSpeed.c_str(), -1, &frame.font15, PointF(4, 26), &text);
    graphics->DrawString(voltageText(stats.cpuVid).c_str(), -1, &frame.font15, PointF(4, 46), &text);
    std::wstring temperature = cpuTemperatureText(stats.cpuTemp, stats.isFahrenheit);
    graphics->DrawString(temperature.c_str(), -1, &frame.font20, RectF(205, 106, 0, 0), &frame.bottomRight, &text);
}

void MainPage::drawGraphicsPanel(Tiravo::Canvas* canvas, const Frame& frame, const SystemStats& stats, bool push) {
    SolidBrush text(Color(0xFF32C864));
    SolidBrush message(Color(0xFFC8C850));
    if (!stats.hasGpu) {
        graphics->DrawString(L"No supported discreet GPU\nfound", -1, &frame.font15, PointF(4, 113), &message);
        return;
    }
    SolidBrush level(Color(0x64006FF0));
    SolidBrush memory(Color(0xC8008BC1));
    Gdiplus::Pen history(Color(0x96006FF0), 1.0f);
    const GpuStats gpu = stats.gpu;

    if (gpu.hasLoad)
        canvas->drawHistoryGraph(*graphics, L"GPU", text, panelPercent(gpu.load), gpuHistory, level, memory, history,
                                 4, 109, graphWidth, graphGap, barWidth, panelPercent(gpu.memoryUsed), push);
    graphics->DrawString(stats.gpuName.c_str(), -1, &frame.font15, PointF(4, 113), &text);
    if (gpu.hasClock)
        graphics->DrawString(gpuClockText(gpu.clock).c_str(), -1, &frame.font15, PointF(4, 133), &text);
    if (gpu.hasTemperature) {
        std::wstring temperature = gpuTemperatureText(gpu.temperature);
        graphics->DrawString(temperature.c_str(), -1, &frame.font20, RectF(205, 210, 0, 0), &frame.bottomRight,
                             &text);
    }
    if (!gpu.hasClock || !gpu.hasTemperature || !gpu.hasLoad || !gpu.hasMemoryUsed)
        graphics->DrawString(L"Errors fetching some data\nfrom GPU", -1, &frame.font15, PointF(6, 150), &message);
}

bool MainPage::drawAudioControls(const Frame& frame, const Tiravo::ButtonState& buttons) {
    SystemInfo* info = application->getSystemInfo();
    SystemStats& stats = info->stats;
    Gdiplus::Font font24(&frame.arial, 24, Gdiplus::FontStyleRegular, Gdiplus::UnitPixel);

    // Left wins when both go down in one frame.
    if (buttons.left)
        selectedChannel = selectedChannel == 0 ? 2 : selectedChannel == 2 ? 1 : 0;
    else if (buttons.right)
        selectedChannel = selectedChannel == 0 ? 1 : selectedChannel == 1 ? 2 : 0;

    const RectF numberPoint(253, 48, 0, 0);
    if (selectedChannel == 1 || selectedChannel == 2) {
        const int column = selectedChannel == 1 ? 277 : 297;
        std::atomic<int32_t>& volume = selectedChannel == 1 ? stats.volumeLeft : stats.volumeRight;
        SolidBrush highlight(Color(0xC800FFFF));
        SolidBrush channel(Color(0xC8225D80));
        graphics->FillRectangle(&highlight, column, 1, 22, 105);
        // Per frame while held, 2 up and 1 down; the record follows with the
        // notification.
        if (buttons.upHeld)
            info->setChannelVolume(selectedChannel - 1, volume.load(relaxed) + 2);
        else if (buttons.downHeld)
            info->setChannelVolume(selectedChannel - 1, volume.load(relaxed) - 1);
        std::wstring number = std::to_wstring(volume.load(relaxed));
        graphics->DrawString(number.c_str(), -1, &font24, numberPoint, &frame.centred, &channel);
        return false;
    }

    SolidBrush black(Color(0xFF000000));
    std::wstring number = std::to_wstring(stats.volumeMaster.load(relaxed));
    graphics->DrawString(number.c_str(), -1, &font24, numberPoint, &frame.centred, &black);
    if (buttons.up) info->toggleMicMute();
    return buttons.down != 0;
}

void MainPage::drawBarsAndIcons(const SystemStats& stats) {
    SolidBrush channel(Color(0xC8225D80));
    int32_t left = stats.volumeLeft.load(relaxed);
    int32_t right = stats.volumeRight.load(relaxed);
    graphics->FillRectangle(&channel, 280, 104 - left, 17, left);
    graphics->FillRectangle(&channel, 300, 104 - right, 17, right);

    drawImage(stats.micMuted.load(relaxed) ? micMutedImage : micImage, 232, 112);
    drawImage(stats.muted.load(relaxed) ? speakerMutedImage : speakerImage, 256, 112);

    Gdiplus::Bitmap* controller = nullptr;
    switch (stats.controllerBattery) {
    case BatteryEmpty: controller = blinkOn ? controllerEmptyImage : nullptr; break;
    case BatteryLow: controller = controllerLowImage; break;
    case BatteryMedium: controller = controllerMediumImage; break;
    case BatteryFull: controller = controllerFullImage; break;
    default: break;  // none, wired, or a value we do not know
    }
    drawImage(controller, 274, 112);
}

void MainPage::drawClock(const Frame& frame) {
    SolidBrush white(Color(0xFFFFFFFF));
    std::wstring text = application->getSystemInfo()->clockText();
    graphics->DrawString(text.c_str(), -1, &frame.font20, RectF(160, 225, 0, 0), &frame.centred, &white);
}
