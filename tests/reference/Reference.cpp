#include "Reference.h"

#include "Canvas.h"
#include "ClockText.h"
#include "DateFit.h"
#include "FigureText.h"
#include "Graph.h"
#include "MoreFiguresText.h"
#include "Pendravine.h"
#include "Rates.h"
#include "ScopedWin.h"
#include "SysException.h"
#include "SystemInfo.h"
#include "Transition.h"
#include "Warning.h"

#include <atomic>

using Gdiplus::Color;
using Gdiplus::PointF;
using Gdiplus::RectF;
using Gdiplus::SolidBrush;

namespace reference {

class Page {
public:
    Page(std::wstring name, Applet* owner)
        : name(std::move(name)),
          owner(owner),
          surface(std::make_unique<Gdiplus::Bitmap>(Tiravo::LcdWidth, Tiravo::LcdHeight, PixelFormat32bppPARGB)),
          graphics(std::make_unique<Gdiplus::Graphics>(surface.get())) {
        Tiravo::applyRenderingSettings(*graphics);
    }
    virtual ~Page() = default;
    virtual void loadResources(Tiravo::Canvas* canvas) = 0;
    virtual void onActivate() {}
    virtual bool update() { return true; }
    virtual void draw(const Tiravo::ButtonState* buttons) = 0;

    std::wstring name;
    Applet* owner;
    std::unique_ptr<Gdiplus::Bitmap> surface;
    std::unique_ptr<Gdiplus::Graphics> graphics;
};

namespace {

int32_t rowTop(size_t row) { return row == 0 ? 36 : 40 + 29 * static_cast<int32_t>(row); }

}  // namespace

void drawMenu(Gdiplus::Graphics& target, Gdiplus::Bitmap* background, bool leftArrow, const wchar_t* title,
              const std::vector<std::wstring>& rows, int32_t selected, int32_t marked) {
    using namespace Gdiplus;
    if (background)
        target.DrawImage(background, 0, 0, static_cast<INT>(background->GetWidth()),
                         static_cast<INT>(background->GetHeight()));
    SolidBrush white(Color(0xFFFFFFFF));
    const PointF left[3] = {PointF(24, 10), PointF(24, 26), PointF(9, 18)};
    const PointF right[3] = {PointF(295, 10), PointF(310, 18), PointF(295, 26)};
    target.FillPolygon(&white, leftArrow ? left : right, 3, FillModeAlternate);
    FontFamily arial(L"Arial");
    Font font(&arial, 20, FontStyleRegular, UnitPixel);
    StringFormat centred;
    centred.SetAlignment(StringAlignmentCenter);
    centred.SetLineAlignment(StringAlignmentCenter);
    target.DrawString(title, -1, &font, RectF(160, 18, 0, 0), &centred, &white);
    StringFormat rowFormat;
    rowFormat.SetAlignment(StringAlignmentNear);
    rowFormat.SetLineAlignment(StringAlignmentCenter);
    SolidBrush teal(Color(0xC8008080));
    SolidBrush cursor(Color(0x3280FFFF));
    for (size_t i = 0; i < rows.size(); ++i) {
        int32_t top = rowTop(i);
        const int32_t row = static_cast<int32_t>(i);
        if (row == marked)
            target.FillRectangle(&teal, 4, top, 312, 29);
        else if (row == selected)
            target.FillRectangle(&cursor, 4, top, 312, 29);
        target.DrawString(rows[i].c_str(), -1, &font, RectF(5, top + 14.5f, 0, 0), &rowFormat, &white);
    }
}

namespace {

constexpr auto relaxed = std::memory_order_relaxed;

class MainPage : public Page {
public:
    explicit MainPage(Applet* owner) : Page(L"main", owner) {}

    void loadResources(Tiravo::Canvas* canvas) override {
        framework = canvas;  // its history graph is the literal one
        backgroundImage = canvas->loadImage(108, false);
        mailImage = canvas->loadImage(104, false);
        quietImage = canvas->loadImage(105, false);
        frameImage = canvas->loadImage(107, false);
        labelsImage = canvas->loadImage(106, true);
        micImage = canvas->loadImage(130, true);
        micMutedImage = canvas->loadImage(136, true);
        speakerImage = canvas->loadImage(131, true);
        speakerMutedImage = canvas->loadImage(137, true);
        controllerFullImage = canvas->loadImage(133, true);
        controllerMediumImage = canvas->loadImage(135, true);
        controllerLowImage = canvas->loadImage(134, true);
        controllerEmptyImage = canvas->loadImage(132, true);
    }

    bool update() override {
        if (blinkCountdown > 0) {
            --blinkCountdown;
        } else {
            blinkOn = !blinkOn;
            blinkCountdown = blinkPeriod;
        }
        info()->tick();
        return true;
    }

    void draw(const Tiravo::ButtonState* buttons) override {
        if (buttons->menu) {
            owner->switchPage(owner->findPage(L"Active Audio Device"), Tiravo::SlideFromBottom);
            return;
        }
        if (buttons->cancel && !quietMode) {
            owner->switchPage(owner->findPage(L"More figures"), Tiravo::SlideFromRight);
            return;
        }
        Gdiplus::StringFormat centred, vertical, bottomRight, topLeft;
        centred.SetAlignment(Gdiplus::StringAlignmentCenter);
        centred.SetLineAlignment(Gdiplus::StringAlignmentCenter);
        vertical.SetLineAlignment(Gdiplus::StringAlignmentCenter);
        bottomRight.SetAlignment(Gdiplus::StringAlignmentFar);
        bottomRight.SetLineAlignment(Gdiplus::StringAlignmentFar);
        topLeft.SetAlignment(Gdiplus::StringAlignmentNear);
        topLeft.SetLineAlignment(Gdiplus::StringAlignmentNear);
        Gdiplus::FontFamily arial(L"Arial");
        Gdiplus::Font font20(&arial, 20, Gdiplus::FontStyleRegular, Gdiplus::UnitPixel);
        Gdiplus::Font font15(&arial, 15, Gdiplus::FontStyleRegular, Gdiplus::UnitPixel);

        if (buttons->ok) quietMode = !quietMode;
        SystemInfo* collector = info();
        if (quietMode) {
            drawImage(quietImage, 0, 0);
        } else {
            SystemStats& stats = collector->stats;
            bool push = collector->updated;
            // Background, frame and labels.
            drawImage(backgroundImage, 0, 0);
            if (frameImage) Tiravo::blendImages(surface.get(), frameImage, Tiravo::Multiply);
            drawImage(labelsImage, 0, 0);
            // Mail.
            if (stats.unreadMail > 0) {
                Gdiplus::Font font24(&arial, 24, Gdiplus::FontStyleRegular, Gdiplus::UnitPixel);
                SolidBrush brush(Color(0xFF005DAF));
                drawImage(mailImage, 235, 155);
                std::wstring text = L"x" + std::to_wstring(stats.unreadMail);
                graphics->DrawString(text.c_str(), -1, &font24, RectF(270, 154, 0, 0), &topLeft, &brush);
            }
            const Preferences& prefs = collector->getPreferences();
            const bool warn = prefs.warningColours;
            // Processor and memory.
            {
                SolidBrush level(Color(0x64FF0000)), text(Color(0xFF00C8C8)),
                    caption(Color(warningText(cpuLoadWarning.follow(stats.cpuLoad, prefs.cpuLoad, warn), 0xFF00C8C8))),
                    memory(Color(warningFill(memoryWarning.follow(stats.ramUsage, prefs.memory, warn), 0xC8FF3C00)));
                Gdiplus::Pen history(Color(0x96FF0000), 1.0f);
                framework->drawHistoryGraph(*graphics, L"CPU", caption, panelPercent(stats.cpuLoad), cpuHistory, level, memory,
                                 history, 4, 4, 201, 4, 18, panelPercent(stats.ramUsage), push);
                if (!stats.sensorSourceAnswered) {
                    cpuTemperatureWarning.reset();
                    graphics->DrawString(L"Start CoreTemp!", -1, &font15, PointF(4, 6), &text);
                } else {
                    graphics->DrawString(stats.cpuName.c_str(), -1, &font15, PointF(4, 6), &text);
                    graphics->DrawString(stats.cpuSpeed.c_str(), -1, &font15, PointF(4, 26), &text);
                    graphics->DrawString(voltageText(stats.cpuVid).c_str(), -1, &font15, PointF(4, 46), &text);
                    const Temperature reading{stats.cpuTemp, stats.isFahrenheit};
                    std::wstring temperature = temperatureText(shownTemperature(reading, prefs.temperatureUnit));
                    SolidBrush colour(Color(warningText(
                        cpuTemperatureWarning.follow(celsius(reading), prefs.cpuTemperature, warn), 0xFF00C8C8)));
                    graphics->DrawString(temperature.c_str(), -1, &font20, RectF(205, 106, 0, 0), &bottomRight,
                                         &colour);
                }
            }
            // Graphics card.
            {
                SolidBrush text(Color(0xFF32C864)), message(Color(0xFFC8C850));
                if (!stats.hasGpu) {
                    gpuTemperatureWarning.reset();
                    videoMemoryWarning.reset();
                    graphics->DrawString(L"No supported discrete GPU\nfound", -1, &font15, PointF(4, 113), &message);
                } else {
                    const GpuStats gpu = stats.gpu;
                    uint32_t vram = 0xC8008BC1;
                    if (gpu.hasLoad && gpu.hasMemoryUsed)
                        vram = warningFill(videoMemoryWarning.follow(gpu.memoryUsed, prefs.videoMemory, warn), vram);
                    else
                        videoMemoryWarning.reset();
                    SolidBrush level(Color(0x64006FF0)), memory{Color(vram)};
                    Gdiplus::Pen history(Color(0x96006FF0), 1.0f);
                    if (gpu.hasLoad)
                        framework->drawHistoryGraph(*graphics, L"GPU", text, panelPercent(gpu.load), gpuHistory, level, memory,
                                         history, 4, 109, 201, 4, 18, panelPercent(gpu.memoryUsed), push);
                    graphics->DrawString(stats.gpuName.c_str(), -1, &font15, PointF(4, 113), &text);
                    if (gpu.hasClock)
                        graphics->DrawString(gpuClockText(gpu.clock).c_str(), -1, &font15, PointF(4, 133), &text);
                    if (gpu.hasTemperature) {
                        const Temperature reading{gpu.temperature, false};
                        std::wstring temperature = temperatureText(shownTemperature(reading, prefs.temperatureUnit));
                        SolidBrush colour(Color(warningText(
                            gpuTemperatureWarning.follow(celsius(reading), prefs.gpuTemperature, warn), 0xFF32C864)));
                        graphics->DrawString(temperature.c_str(), -1, &font20, RectF(205, 210, 0, 0), &bottomRight,
                                             &colour);
                    } else {
                        gpuTemperatureWarning.reset();
                    }
                    if (!gpu.hasClock || !gpu.hasTemperature || !gpu.hasLoad || !gpu.hasMemoryUsed)
                        graphics->DrawString(L"Errors fetching some data\nfrom GPU", -1, &font15, PointF(6, 150),
                                             &message);
                }
            }
            // Audio controls and the number.
            bool screenshot = false;
            {
                Gdiplus::Font font24(&arial, 24, Gdiplus::FontStyleRegular, Gdiplus::UnitPixel);
                if (buttons->left)
                    selectedChannel = selectedChannel == 0 ? 2 : selectedChannel == 2 ? 1 : 0;
                else if (buttons->right)
                    selectedChannel = selectedChannel == 0 ? 1 : selectedChannel == 1 ? 2 : 0;
                const RectF numberPoint(253, 48, 0, 0);
                if (selectedChannel == 1 || selectedChannel == 2) {
                    const int column = selectedChannel == 1 ? 277 : 297;
                    std::atomic<int32_t>& volume = selectedChannel == 1 ? stats.volumeLeft : stats.volumeRight;
                    SolidBrush highlight(Color(0xC800FFFF)), channel(Color(0xC8225D80));
                    graphics->FillRectangle(&highlight, column, 1, 22, 105);
                    if (owner->effects()) {
                        if (buttons->upHeld)
                            collector->setChannelVolume(selectedChannel - 1, volume.load(relaxed) + 2);
                        else if (buttons->downHeld)
                            collector->setChannelVolume(selectedChannel - 1, volume.load(relaxed) - 1);
                    }
                    std::wstring number = std::to_wstring(volume.load(relaxed));
                    graphics->DrawString(number.c_str(), -1, &font24, numberPoint, &centred, &channel);
                } else {
                    SolidBrush black(Color(0xFF000000));
                    std::wstring number = std::to_wstring(stats.volumeMaster.load(relaxed));
                    graphics->DrawString(number.c_str(), -1, &font24, numberPoint, &centred, &black);
                    if (buttons->up && owner->effects()) collector->toggleMicMute();
                    screenshot = buttons->down != 0;
                }
            }
            // Bars and icons.
            {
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
                default: break;
                }
                drawImage(controller, 274, 112);
            }
            // Clock.
            {
                SolidBrush white(Color(0xFFFFFFFF));
                std::wstring text = clockText(prefs, font20);
                graphics->DrawString(text.c_str(), -1, &font20, RectF(160, 225, 0, 0), &centred, &white);
            }
            if (screenshot && owner->effects()) owner->saveScreenshot();
        }
        collector->updated = false;
    }

private:
    SystemInfo* info() const { return owner->application()->getSystemInfo(); }
    // The date of the chosen language fitted anew in every frame.
    std::wstring clockText(const Preferences& prefs, Gdiplus::Font& font) {
        std::tm now{};
        if (!info()->readLocalTime(now)) return {};
        const std::wstring time = timeOfDay(now, prefs.clock24Hour);
        if (!prefs.localDate) return clockLine(englishDate(now), time);
        return clockLine(fittedLocalDate(now, prefs.clock24Hour, *graphics, font), time);
    }
    void drawImage(Gdiplus::Bitmap* image, int x, int y) {
        if (image)
            graphics->DrawImage(image, x, y, static_cast<INT>(image->GetWidth()),
                                static_cast<INT>(image->GetHeight()));
    }

    std::list<int32_t> cpuHistory, gpuHistory;
    WarningState cpuLoadWarning, memoryWarning, cpuTemperatureWarning, gpuTemperatureWarning, videoMemoryWarning;
    int32_t selectedChannel = 0;
    bool blinkOn = false;
    int32_t blinkPeriod = 8, blinkCountdown = 8;
    bool quietMode = false;
    Gdiplus::Bitmap *backgroundImage = nullptr, *mailImage = nullptr, *quietImage = nullptr, *frameImage = nullptr,
                    *labelsImage = nullptr, *micImage = nullptr, *micMutedImage = nullptr, *speakerImage = nullptr,
                    *speakerMutedImage = nullptr, *controllerFullImage = nullptr, *controllerMediumImage = nullptr,
                    *controllerLowImage = nullptr, *controllerEmptyImage = nullptr;
    Tiravo::Canvas* framework = nullptr;  // the application's canvas, for its operations
};

class AudioDevicePage : public Page {
public:
    explicit AudioDevicePage(Applet* owner) : Page(L"Active Audio Device", owner) {}
    void loadResources(Tiravo::Canvas* canvas) override { background = canvas->loadImage(304, false); }
    void onActivate() override {
        activeIndex = 0;
        int defaultIndex = 0;
        owner->application()->getSystemInfo()->listOutputDevices(devices, defaultIndex);
        activeIndex = defaultIndex;
        selectedIndex = activeIndex;
    }
    void draw(const Tiravo::ButtonState* buttons) override {
        const int32_t count = static_cast<int32_t>(devices.size());
        if (buttons->menu || buttons->cancel) {
            owner->switchPage(owner->mainPage(), Tiravo::SlideFromTop);
            return;
        }
        if (buttons->right) {
            owner->switchPage(owner->findPage(L"options"), Tiravo::SlideFromRight);
            return;
        }
        if (buttons->down) {
            if (selectedIndex < count - 1) ++selectedIndex;
        } else if (buttons->up) {
            if (selectedIndex > 0) --selectedIndex;
        } else if (buttons->ok) {
            if (owner->effects() && selectedIndex >= 0 && selectedIndex < count)
                owner->application()->getSystemInfo()->setDefaultOutputDevice(
                    devices[static_cast<size_t>(selectedIndex)].id);
            owner->switchPage(owner->mainPage(), Tiravo::SlideFromTop);
            return;
        }
        std::vector<std::wstring> names;
        for (const auto& device : devices) names.push_back(device.name);
        drawMenu(*graphics, background, false, L"Active Audio Device", names, selectedIndex, activeIndex);
    }

private:
    int32_t selectedIndex = 0, activeIndex = 0;
    std::vector<AudioEndpointEntry> devices;
    Gdiplus::Bitmap* background = nullptr;
};

class OptionsPage : public Page {
public:
    explicit OptionsPage(Applet* owner) : Page(L"options", owner) {}
    void loadResources(Tiravo::Canvas* canvas) override { background = canvas->loadImage(304, false); }
    void onActivate() override { selectedIndex = 0; }
    bool update() override { return !exitRequested; }
    void draw(const Tiravo::ButtonState* buttons) override {
        if (buttons->menu) {
            owner->switchPage(owner->mainPage(), Tiravo::SlideFromTop);
            return;
        }
        if (buttons->cancel || buttons->left) {
            owner->switchPage(owner->findPage(L"Active Audio Device"), Tiravo::SlideFromLeft);
            return;
        }
        if (buttons->down) {
            if (selectedIndex < static_cast<int32_t>(items.size()) - 1) ++selectedIndex;
        } else if (buttons->up) {
            if (selectedIndex > 0) --selectedIndex;
        } else if (buttons->ok) {
            if (selectedIndex == 2) exitRequested = true;
            else if (owner->effects())
                owner->application()->onMenuCommand(selectedIndex == 0 ? Tiravo::CommandAbout
                                                                        : Tiravo::CommandSettings);
            owner->switchPage(owner->mainPage(), Tiravo::SlideFromTop);
            return;
        }
        drawMenu(*graphics, background, true, L"Options", items, selectedIndex, -1);
    }

private:
    int32_t selectedIndex = 0;
    std::vector<std::wstring> items{L"About", L"Settings", L"Exit Applet"};
    Gdiplus::Bitmap* background = nullptr;
    bool exitRequested = false;
};

// The More figures page: every element by GDI+, every frame.
class MoreFiguresPage : public Page {
public:
    explicit MoreFiguresPage(Applet* owner) : Page(L"More figures", owner) {}
    void loadResources(Tiravo::Canvas* canvas) override { background = canvas->loadImage(108, false); }
    void draw(const Tiravo::ButtonState* buttons) override {
        using namespace Gdiplus;
        if (buttons->cancel || buttons->menu) {
            owner->switchPage(owner->mainPage(), Tiravo::SlideFromLeft);
            return;
        }
        const MoreFigures& f = owner->application()->getSystemInfo()->stats.more;
        FontFamily arial(L"Arial");
        Font font15(&arial, 15, FontStyleRegular, UnitPixel), font20(&arial, 20, FontStyleRegular, UnitPixel);
        StringFormat topRight, centred, name;
        topRight.SetAlignment(StringAlignmentFar);
        topRight.SetLineAlignment(StringAlignmentNear);
        centred.SetAlignment(StringAlignmentCenter);
        centred.SetLineAlignment(StringAlignmentCenter);
        name.SetFormatFlags(StringFormatFlagsNoWrap);
        name.SetTrimming(StringTrimmingEllipsisCharacter);
        SolidBrush teal(Color(0xFF00C8C8)), green(Color(0xFF32C864)), yellow(Color(0xFFC8C850)),
            white(Color(0xFFFFFFFF));
        auto text = [&](const std::wstring& t, Brush& brush, Font& font, RectF at, StringFormat* format) {
            graphics->DrawString(t.c_str(), -1, &font, at, format, &brush);
        };

        // Black, the background, the panels multiplied in, the captions.
        graphics->Clear(Color(0xFF000000));
        if (background)
            graphics->DrawImage(background, 0, 0, static_cast<INT>(background->GetWidth()),
                                static_cast<INT>(background->GetHeight()));
        Bitmap frame(320, 240, PixelFormat32bppPARGB);
        {
            Graphics g(&frame);
            Tiravo::applyRenderingSettings(g);
            g.Clear(Color(0xFFFFFFFF));
            SolidBrush grey(Color(0xFFA0A0A0)), dark(Color(0xFF404040)), black(Color(0xFF000000));
            g.FillRectangle(&grey, 1, 1, 318, 239);
            g.FillRectangle(&dark, 4, 4, 312, 60);
            g.FillRectangle(&dark, 4, 68, 154, 64);
            g.FillRectangle(&dark, 162, 68, 154, 64);
            g.FillRectangle(&dark, 4, 136, 108, 72);
            g.FillRectangle(&dark, 116, 136, 200, 72);
            g.FillRectangle(&black, 4, 212, 312, 28);
        }
        Tiravo::blendImages(surface.get(), &frame, Tiravo::Multiply);
        text(L"CPU", teal, font15, RectF(6, 5, 0, 0), nullptr);
        text(L"Receive", green, font15, RectF(6, 69, 0, 0), nullptr);
        text(L"Send", teal, font15, RectF(164, 69, 0, 0), nullptr);
        text(L"Disks", teal, font15, RectF(6, 137, 0, 0), nullptr);
        text(L"Busiest programs", teal, font15, RectF(118, 137, 0, 0), nullptr);

        // Processors: a track and a bar each, at most 64 bars.
        const Preferences& prefs = owner->application()->getSystemInfo()->getPreferences();
        if (f.processorLoads.empty()) {
            barWarnings.clear();
            text(L"No figures for each processor", yellow, font15, RectF(6, 30, 0, 0), nullptr);
        } else {
            const size_t n = f.processorLoads.size();
            const size_t group = (n + 63) / 64;
            std::wstring count = std::to_wstring(n) + L" logical processors";
            if (group > 1) count += L", " + std::to_wstring(group) + L" a bar";
            text(count, teal, font15, RectF(314, 5, 0, 0), &topRight);
            std::vector<int32_t> bars;
            for (size_t i = 0; i < n; i += group) {
                int64_t sum = 0;
                size_t k = i;
                for (; k < n && k < i + group; ++k) sum += f.processorLoads[k];
                bars.push_back(static_cast<int32_t>(sum / static_cast<int64_t>(k - i)));
            }
            const int pitch = 308 / static_cast<int>(bars.size());
            const int gap = pitch >= 8 ? 2 : pitch >= 3 ? 1 : 0;
            int x = 6 + (308 - pitch * static_cast<int>(bars.size())) / 2;
            SolidBrush track(Color(0x30FFFFFF));
            if (barWarnings.size() != bars.size()) barWarnings.assign(bars.size(), WarningState{});
            for (size_t i = 0; i < bars.size(); ++i) {
                const int32_t load = bars[i];
                int32_t clamped = load < 0 ? 0 : load > 100 ? 100 : load;
                int height = clamped * 38 / 100;
                SolidBrush bar(Color(
                    warningFill(barWarnings[i].follow(load, prefs.cpuLoad, prefs.warningColours), 0xC8FF3C00)));
                if (pitch - gap > 0) {
                    graphics->FillRectangle(&track, x, 24, pitch - gap, 38);
                    if (height > 0) graphics->FillRectangle(&bar, x, 62 - height, pitch - gap, height);
                }
                x += pitch;
            }
        }

        // Network: the rates over their self-scaling histories.
        if (!f.hasNetwork) {
            text(L"No network figures", yellow, font15, RectF(6, 95, 0, 0), nullptr);
            text(L"No network figures", yellow, font15, RectF(164, 95, 0, 0), nullptr);
        } else {
            auto graph = [&](const std::array<uint64_t, rateHistoryLength>& history, int newest, uint32_t colour) {
                const size_t count = f.historyCount < history.size() ? f.historyCount : history.size();
                SolidBrush column{Color(colour)};
                for (size_t i = 0; i < count; ++i) {
                    int height = columnHeight(history[i], graphScale(history.data(), count), 40);
                    if (height > 0) graphics->FillRectangle(&column, newest - static_cast<int>(i), 131 - height, 1, height);
                }
            };
            graph(f.receiveHistory, 155, 0x9632C864);
            graph(f.sendHistory, 313, 0x9600C8C8);
            text(rateText(f.receiveRate), green, font15, RectF(156, 69, 0, 0), &topRight);
            text(rateText(f.sendRate), teal, font15, RectF(314, 69, 0, 0), &topRight);
        }

        // Disks, or words for none.
        if (!f.hasDisks) {
            text(L"No disk figures", yellow, font15, RectF(6, 157, 0, 0), nullptr);
            text(L"on this system", yellow, font15, RectF(6, 177, 0, 0), nullptr);
        } else {
            text(L"Read", teal, font15, RectF(6, 157, 0, 0), nullptr);
            text(L"Write", teal, font15, RectF(6, 177, 0, 0), nullptr);
            text(rateText(f.readRate), white, font15, RectF(110, 157, 0, 0), &topRight);
            text(rateText(f.writeRate), white, font15, RectF(110, 177, 0, 0), &topRight);
        }

        // Programs.
        const RectF first(118, 155, 0, 0);
        if (f.programs == MoreFigures::Programs::Measuring) {
            text(L"Measuring\x2026", yellow, font15, first, nullptr);
        } else if (f.programs == MoreFigures::Programs::Unavailable) {
            text(L"No program figures", yellow, font15, first, nullptr);
        } else if (f.programs == MoreFigures::Programs::Shown) {
            const size_t count = f.programCount < 3 ? f.programCount : 3;
            if (count == 0) text(L"All idle", white, font15, first, nullptr);
            const float rows[] = {155, 172, 189};
            for (size_t i = 0; i < count; ++i) {
                text(f.busiest[i].name, white, font15, RectF(118, rows[i], 142, 17), &name);
                text(shareText(f.busiest[i].tenths), white, font15, RectF(314, rows[i], 0, 0), &topRight);
            }
        }

        text(L"Uptime " + uptimeText(f.uptimeMs), white, font20, RectF(160, 225, 0, 0), &centred);
    }

private:
    Gdiplus::Bitmap* background = nullptr;
    std::vector<WarningState> barWarnings;
};

}  // namespace

Applet::Applet(Pendravine* app)
    : app(app),
      canvasBitmap(std::make_unique<Gdiplus::Bitmap>(Tiravo::LcdWidth, Tiravo::LcdHeight, PixelFormat32bppPARGB)),
      canvasGraphics(std::make_unique<Gdiplus::Graphics>(canvasBitmap.get())) {
    Tiravo::applyRenderingSettings(*canvasGraphics);
    pages.push_back(std::make_unique<MainPage>(this));
    pages.push_back(std::make_unique<AudioDevicePage>(this));
    pages.push_back(std::make_unique<OptionsPage>(this));
    pages.push_back(std::make_unique<MoreFiguresPage>(this));
    for (auto& page : pages) page->loadResources(app->getCanvas());
    active = pages.front().get();
    active->onActivate();
}

Applet::~Applet() = default;

Gdiplus::Bitmap* Applet::surface(const std::wstring& name) const {
    Page* page = findPage(name);
    return page ? page->surface.get() : nullptr;
}

Page* Applet::findPage(const std::wstring& name) const {
    for (const auto& page : pages)
        if (page->name == name) return page.get();
    return nullptr;
}

void Applet::switchPage(Page* next, int32_t type) {
    if (!next) return;
    previous = active;
    active = next;
    transitionType = type;
    transitioning = true;
    transitionProgress = transitionProgress < 1.0f ? 1.0f - transitionProgress : 0.0f;
    // What polling the LCD again does: held buttons stay held, none is new.
    uint8_t* flags = reinterpret_cast<uint8_t*>(&frameButtons);
    for (int i = 0; i < Tiravo::ButtonCount; ++i) flags[i] = 0;
    next->onActivate();
}

void Applet::saveScreenshot() {
    // The program's canvas holds the same picture; its saving is the program's.
    app->getCanvas()->saveScreenshot();
}

bool Applet::frame(const Tiravo::ButtonState& buttons, bool effects) {
    withEffects = effects;
    frameButtons = buttons;
    bool running = true;
    for (size_t i = 0; i < pages.size(); ++i) {
        Page* page = pages[i].get();
        bool isActive = page == active;
        if (!page->update()) {
            running = false;
            break;
        }
        if (isActive) page->draw(&frameButtons);
    }
    Gdiplus::Bitmap* previousSurface = nullptr;
    float progress = 0.0f;
    int32_t type = 3;
    if (transitioning) {
        transitionProgress += 0.1f;
        if (transitionProgress > 1.0f) {
            transitionProgress = 1.0f;
            transitioning = false;
        }
        previousSurface = previous ? previous->surface.get() : nullptr;
        progress = transitionProgress;
        type = transitionType;
    }
    compose(active->surface.get(), previousSurface, progress, type);
    lastExport = toLcdPixels();
    return running;
}

void Applet::compose(Gdiplus::Bitmap* current, Gdiplus::Bitmap* previousSurface, float progress, int32_t type) {
    if (!previousSurface) {
        canvasGraphics->DrawImage(current, 0, 0);
        return;
    }
    Tiravo::TransitionOffsets o = Tiravo::transitionOffsets(progress, type);
    canvasGraphics->DrawImage(previousSurface, o.previousX, o.previousY);
    canvasGraphics->DrawImage(current, o.currentX, o.currentY);
}

std::unique_ptr<BYTE[]> Applet::toLcdPixels() {
    Tiravo::WindowDc screen(nullptr);
    Tiravo::UniqueBitmap converted;
    if (canvasBitmap->GetHBITMAP(Gdiplus::Color(0), converted.put()) != Gdiplus::Ok)
        throw Tiravo::SysException(L"Failed to retrieve background bitmap", L"Drawing Error");
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    GetDIBits(screen.get(), converted.get(), 0, 0, nullptr, &info, DIB_RGB_COLORS);
    if (info.bmiHeader.biWidth != Tiravo::LcdWidth || info.bmiHeader.biHeight != Tiravo::LcdHeight)
        throw Tiravo::SysException(L"Bitmap incorrect size", L"Drawing Error");
    info.bmiHeader.biCompression = BI_RGB;
    info.bmiHeader.biHeight = -Tiravo::LcdHeight;
    auto pixels = std::make_unique<BYTE[]>(Tiravo::LcdPixelBytes);
    GetDIBits(screen.get(), converted.get(), 0, Tiravo::LcdHeight, pixels.get(), &info, DIB_RGB_COLORS);
    return pixels;
}

}  // namespace reference
