#include "MainPage.h"

#include "App.h"
#include "Canvas.h"
#include "ClockText.h"
#include "DateFit.h"
#include "FigureText.h"
#include "MoreFiguresPage.h"
#include "Probe.h"
#include "Graph.h"
#include "Raster.h"
#include "SystemInfo.h"
#include "Transition.h"

#include <algorithm>
#include <cstring>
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

// The figures' own colours, which a warning replaces.
constexpr uint32_t normalCpuText = 0xFF00C8C8, normalMemoryBar = 0xC8FF3C00;
constexpr uint32_t normalGpuText = 0xFF32C864, normalVideoMemoryBar = 0xC8008BC1;

}  // namespace

// Fonts and string formats live as long as the page.
struct MainPage::Tools {
    Tools() {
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
    Gdiplus::Font font24{&arial, 24, Gdiplus::FontStyleRegular, Gdiplus::UnitPixel};
    Gdiplus::Font font20{&arial, 20, Gdiplus::FontStyleRegular, Gdiplus::UnitPixel};
    Gdiplus::Font font15{&arial, 15, Gdiplus::FontStyleRegular, Gdiplus::UnitPixel};
};

// Everything a statistics picture depends on: equal scenes draw equal pictures.
struct MainPage::Scene {
    int32_t unreadMail = 0;
    int32_t cpuLevel = 0, ramBar = 0;
    uint32_t cpuCaptionColour = normalCpuText, ramColour = normalMemoryBar;
    uint64_t cpuSamples = 0;
    bool coreTemp = false;
    std::wstring cpuName, cpuSpeed, voltage, cpuTemperature, sensorHint;
    uint32_t cpuTemperatureColour = normalCpuText;
    bool hasGpu = false, gpuGraph = false, gpuClockShown = false, gpuTemperatureShown = false, gpuErrors = false;
    int32_t gpuLevel = 0, vramBar = 0;
    uint32_t vramColour = normalVideoMemoryBar;
    uint64_t gpuSamples = 0;
    std::wstring gpuName, gpuClock, gpuTemperature;
    uint32_t gpuTemperatureColour = normalGpuText;
    int32_t selected = 0;
    std::wstring number;
    int32_t left = 0, right = 0;
    Gdiplus::Bitmap* mic = nullptr;
    Gdiplus::Bitmap* speaker = nullptr;
    Gdiplus::Bitmap* controller = nullptr;
    std::wstring clock;
    bool operator==(const Scene&) const = default;
};

MainPage::MainPage(Tiravo::App* app, SystemInfo* info, Tiravo::Page* next)
    : Tiravo::Page(L"main", app),
      tools(std::make_unique<Tools>()),
      recorder(std::make_unique<Tiravo::Recorder>()),
      info(info),
      nextPage(next) {
    countChanges();
}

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
    info->tick();
    return true;
}

void MainPage::draw(Tiravo::Canvas* canvas, const Tiravo::ButtonState* buttons) {
    // Menu: the surface keeps its picture, which is what slides away.
    if (buttons->menu) {
        app->switchPage(nextPage, Tiravo::SlideFromBottom);
        return;
    }
    // Cancel: the More figures page, from the right, where there is one;
    // while quiet no button but OK and Menu acts.
    if (buttons->cancel && !quietMode) {
        if (Tiravo::Page* figures = app->findPage(MoreFiguresPage::pageName)) {
            app->switchPage(figures, Tiravo::SlideFromRight);
            return;
        }
    }
    if (buttons->ok) quietMode = !quietMode;

    if (quietMode) {
        // Only the quiet picture; no button but OK and Menu acts. It is
        // opaque, so drawing it again would change nothing.
        if (!shown || !shownQuiet) {
            if (quietImage)
                graphics->DrawImage(quietImage, 0, 0, static_cast<INT>(quietImage->GetWidth()),
                                    static_cast<INT>(quietImage->GetHeight()));
            shownQuiet = true;
            shown = std::make_unique<Scene>();
            surfaceChanged();
        }
    } else {
        bool screenshot = false;
        Scene scene = gather(*buttons, info->updated, screenshot);
        // Without a background the picture lies over the last one, so every
        // frame is a new one.
        if (!shown || shownQuiet || !(scene == *shown) || !backgroundImage) {
            render(scene);
            shown = std::make_unique<Scene>(std::move(scene));
            shownQuiet = false;
            surfaceChanged();
        }
        // After the whole frame, of the canvas's picture.
        if (screenshot) canvas->saveScreenshot();
    }
    // One history sample per collection cycle at most.
    info->updated = false;
}

// The frame's logic in drawing order: samples, buttons and the figures as
// they are read at their turn.
MainPage::Scene MainPage::gather(const Tiravo::ButtonState& buttons, bool push, bool& screenshot) {
    SystemStats& stats = info->stats;
    Scene s;
    s.unreadMail = stats.unreadMail;

    auto sample = [push](std::list<int32_t>& history, int32_t value, uint64_t& samples) {
        if (push) {
            history.push_front(value);
            ++samples;
        }
        if (static_cast<int64_t>(history.size()) > graphWidth) history.pop_back();
    };
    const Preferences& prefs = info->getPreferences();
    s.cpuLevel = panelPercent(stats.cpuLoad);
    s.ramBar = panelPercent(stats.ramUsage);
    // The load's level lies behind the processor's texts: its caption takes the warning.
    s.cpuCaptionColour =
        warningText(cpuLoadWarning.follow(stats.cpuLoad, prefs.cpuLoad, prefs.warningColours), normalCpuText);
    s.ramColour = warningFill(memoryWarning.follow(stats.ramUsage, prefs.memory, prefs.warningColours), normalMemoryBar);
    sample(cpuHistory, s.cpuLevel, cpuSamples);
    s.cpuSamples = cpuSamples;
    gatherProcessorTexts(s, stats, prefs);

    s.hasGpu = stats.hasGpu;
    const GpuStats gpu = stats.gpu;  // one copy for the whole panel
    if (s.hasGpu) {
        s.gpuGraph = gpu.hasLoad;
        if (gpu.hasLoad) {
            s.gpuLevel = panelPercent(gpu.load);
            s.vramBar = panelPercent(gpu.memoryUsed);
            sample(gpuHistory, s.gpuLevel, gpuSamples);
        }
        s.gpuSamples = gpuSamples;
    }
    gatherGraphicsTexts(s, gpu, stats.gpuName, prefs);

    // Left wins when both go down in one frame.
    if (buttons.left)
        selectedChannel = selectedChannel == 0 ? 2 : selectedChannel == 2 ? 1 : 0;
    else if (buttons.right)
        selectedChannel = selectedChannel == 0 ? 1 : selectedChannel == 1 ? 2 : 0;
    if (selectedChannel == 1 || selectedChannel == 2) {
        s.selected = selectedChannel;
        std::atomic<int32_t>& volume = selectedChannel == 1 ? stats.volumeLeft : stats.volumeRight;
        // Per frame while held, 2 up and 1 down; the record follows with the
        // notification.
        if (buttons.upHeld)
            info->setChannelVolume(selectedChannel - 1, volume.load(relaxed) + 2);
        else if (buttons.downHeld)
            info->setChannelVolume(selectedChannel - 1, volume.load(relaxed) - 1);
        s.number = std::to_wstring(volume.load(relaxed));
    } else {
        s.number = std::to_wstring(stats.volumeMaster.load(relaxed));
        if (buttons.up) info->toggleMicMute();
        screenshot = buttons.down != 0;
    }

    s.left = stats.volumeLeft.load(relaxed);
    s.right = stats.volumeRight.load(relaxed);
    s.mic = stats.micMuted.load(relaxed) ? micMutedImage : micImage;
    s.speaker = stats.muted.load(relaxed) ? speakerMutedImage : speakerImage;
    switch (stats.controllerBattery) {
    case BatteryEmpty: s.controller = blinkOn ? controllerEmptyImage : nullptr; break;
    case BatteryLow: s.controller = controllerLowImage; break;
    case BatteryMedium: s.controller = controllerMediumImage; break;
    case BatteryFull: s.controller = controllerFullImage; break;
    default: break;  // none, wired, or a value we do not know
    }
    s.clock = clockText(prefs);
    return s;
}

void MainPage::gatherProcessorTexts(Scene& s, const SystemStats& stats, const Preferences& prefs) {
    s.coreTemp = stats.sensorSourceAnswered;
    if (!s.coreTemp) {
        s.sensorHint = stats.sensorHint;
        cpuTemperatureWarning.reset();
        return;
    }
    s.cpuName = stats.cpuName;
    s.cpuSpeed = stats.cpuSpeed;
    s.voltage = voltageText(stats.cpuVid);
    const Temperature reading{stats.cpuTemp, stats.isFahrenheit};
    s.cpuTemperature = temperatureText(shownTemperature(reading, prefs.temperatureUnit));
    s.cpuTemperatureColour = warningText(
        cpuTemperatureWarning.follow(celsius(reading), prefs.cpuTemperature, prefs.warningColours), normalCpuText);
}

void MainPage::gatherGraphicsTexts(Scene& s, const GpuStats& gpu, const std::wstring& name, const Preferences& prefs) {
    // The video memory bar stands beside the load graph.
    if (s.hasGpu && gpu.hasLoad && gpu.hasMemoryUsed)
        s.vramColour = warningFill(videoMemoryWarning.follow(gpu.memoryUsed, prefs.videoMemory, prefs.warningColours),
                                   normalVideoMemoryBar);
    else
        videoMemoryWarning.reset();
    if (!s.hasGpu || !gpu.hasTemperature) gpuTemperatureWarning.reset();
    if (!s.hasGpu) return;
    s.gpuName = name;
    s.gpuClockShown = gpu.hasClock;
    if (gpu.hasClock) s.gpuClock = gpuClockText(gpu.clock);
    s.gpuTemperatureShown = gpu.hasTemperature;
    if (gpu.hasTemperature) {
        const Temperature reading{gpu.temperature, false};  // cards give Celsius
        s.gpuTemperature = temperatureText(shownTemperature(reading, prefs.temperatureUnit));
        s.gpuTemperatureColour = warningText(
            gpuTemperatureWarning.follow(celsius(reading), prefs.gpuTemperature, prefs.warningColours), normalGpuText);
    }
    s.gpuErrors = !gpu.hasClock || !gpu.hasTemperature || !gpu.hasLoad || !gpu.hasMemoryUsed;
}

const std::wstring& MainPage::clockText(const Preferences& prefs) {
    Tiravo::ProbeScope part(Tiravo::Part::ClockText);
    // The line shows whole seconds: the local time is read and the line made
    // once a second, or at once when the clock's form changes.
    return clockLineShown.get(prefs.clock24Hour + 2 * prefs.localDate, [&] {
        std::tm now{};
        if (!info->readLocalTime(now)) return std::wstring();
        const std::wstring time = timeOfDay(now, prefs.clock24Hour);
        return clockLine(prefs.localDate ? cachedLocalDate(now, prefs.clock24Hour) : englishDate(now), time);
    });
}

const std::wstring& MainPage::cachedLocalDate(const std::tm& now, bool hour24) {
    FittedDate& d = localDate;
    if (d.year != now.tm_year || d.month != now.tm_mon || d.day != now.tm_mday || d.hour24 != hour24)
        d = FittedDate{now.tm_year, now.tm_mon, now.tm_mday, hour24,
                       fittedLocalDate(now, hour24, *graphics, tools->font20)};
    return d.text;
}

void MainPage::makeBase() {
    // By GDI+ itself: background, the frame multiplied in, labels. Once, over
    // an opaque background; without one, over the last picture every frame.
    auto image = [this](Gdiplus::Bitmap* bitmap) {
        if (bitmap)
            graphics->DrawImage(bitmap, 0, 0, static_cast<INT>(bitmap->GetWidth()),
                                static_cast<INT>(bitmap->GetHeight()));
    };
    image(backgroundImage);
    if (frameImage) Tiravo::blendImages(surface.get(), frameImage, Tiravo::Multiply);
    image(labelsImage);
    Tiravo::readPicture(surface.get(), base);
    baseMade = backgroundImage != nullptr;
    // The pixel-memory drawing assumes opaque pixels underneath; where the
    // base has others, every element is drawn by GDI+ over it.
    baseOpaque = std::all_of(base.pixels.begin(), base.pixels.end(), [](uint32_t p) { return p >> 24 == 0xFF; });
    patches.clear();  // made over the last base
}

void MainPage::render(const Scene& s) {
    Tiravo::ProbeScope part(Tiravo::Part::Render);
    if (!baseMade) makeBase();
    work = base;  // background, frame and labels
    renderMail(s);
    renderProcessorPanel(s);
    renderGraphicsPanel(s);
    renderAudio(s);
    renderStatusIcons(s);
    renderClock(s);
    Tiravo::writePicture(surface.get(), work);
}

void MainPage::renderMail(const Scene& s) {
    if (s.unreadMail <= 0) return;
    drawImage(mailImage, 235, 155);
    drawText(mailText, L"x" + std::to_wstring(s.unreadMail), 0xFF005DAF, tools->font24, 270, 154, &tools->topLeft);
}

void MainPage::renderProcessorPanel(const Scene& s) {
    const Tools& t = *tools;
    drawGraph(4, s.cpuLevel, s.ramBar, cpuHistory, 0x64FF0000, s.ramColour, 0x96FF0000, cpuCaption, L"CPU",
              s.cpuCaptionColour);
    if (!s.coreTemp) {
        // The last readings stay in the record but are stale.
        drawText(cpuLine, s.sensorHint, 0xFF00C8C8, t.font15, 4, 6, nullptr);
        return;
    }
    drawText(cpuLine, s.cpuName, 0xFF00C8C8, t.font15, 4, 6, nullptr);
    drawText(cpuSpeedText, s.cpuSpeed, 0xFF00C8C8, t.font15, 4, 26, nullptr);
    drawText(voltage, s.voltage, 0xFF00C8C8, t.font15, 4, 46, nullptr);
    drawText(cpuTemperature, s.cpuTemperature, s.cpuTemperatureColour, t.font20, 205, 106, &t.bottomRight);
}

void MainPage::renderGraphicsPanel(const Scene& s) {
    const Tools& t = *tools;
    if (!s.hasGpu) {
        drawText(gpuLine, L"No supported discrete GPU\nfound", 0xFFC8C850, t.font15, 4, 113, nullptr);
        return;
    }
    if (s.gpuGraph)
        drawGraph(109, s.gpuLevel, s.vramBar, gpuHistory, 0x64006FF0, s.vramColour, 0x96006FF0, gpuCaption, L"GPU",
                  normalGpuText);
    drawText(gpuLine, s.gpuName, 0xFF32C864, t.font15, 4, 113, nullptr);
    if (s.gpuClockShown) drawText(gpuClock, s.gpuClock, 0xFF32C864, t.font15, 4, 133, nullptr);
    if (s.gpuTemperatureShown)
        drawText(gpuTemperature, s.gpuTemperature, s.gpuTemperatureColour, t.font20, 205, 210, &t.bottomRight);
    if (s.gpuErrors)
        drawText(gpuErrors, L"Errors fetching some data\nfrom GPU", 0xFFC8C850, t.font15, 6, 150, nullptr);
}

void MainPage::renderAudio(const Scene& s) {
    const Tools& t = *tools;
    if (s.selected == 1 || s.selected == 2) {
        fill(s.selected == 1 ? 277 : 297, 1, 22, 105, 0xC800FFFF);
        drawText(number, s.number, 0xC8225D80, t.font24, 253, 48, &t.centred);
    } else {
        drawText(number, s.number, 0xFF000000, t.font24, 253, 48, &t.centred);
    }
    fill(280, 104 - s.left, 17, s.left, 0xC8225D80);
    fill(300, 104 - s.right, 17, s.right, 0xC8225D80);
}

void MainPage::renderStatusIcons(const Scene& s) {
    drawImage(s.mic, 232, 112);
    drawImage(s.speaker, 256, 112);
    drawImage(s.controller, 274, 112);
}

void MainPage::renderClock(const Scene& s) {
    drawText(clock, s.clock, 0xFFFFFFFF, tools->font20, 160, 225, &tools->centred);
}

void MainPage::fill(int x, int y, int width, int height, uint32_t argb) {
    if (baseOpaque) {
        Tiravo::fillRect(work, x, y, width, height, argb);
        return;
    }
    if (width <= 0 || height <= 0) return;
    recorder->drawOver(work, [&](Gdiplus::Graphics& g) {
        SolidBrush brush{Color(argb)};
        g.FillRectangle(&brush, x, y, width, height);
    });
}

void MainPage::drawText(Text& slot, const std::wstring& text, uint32_t argb, const Gdiplus::Font& font, float x,
                        float y, const Gdiplus::StringFormat* format) {
    auto gdiDraw = [&](Gdiplus::Graphics& g) {
        SolidBrush brush{Color(argb)};
        g.DrawString(text.c_str(), -1, &font, RectF(x, y, 0, 0), format, &brush);
    };
    if (!baseOpaque) {
        recorder->drawOver(work, gdiDraw);
        return;
    }
    // What GDI+ covers depends on the string alone, not on what lies below.
    if (!slot.recorded || slot.text != text || slot.argb != argb) {
        slot.coverage = recorder->record(gdiDraw);
        slot.text = text;
        slot.argb = argb;
        slot.recorded = true;
    }
    Tiravo::blend(work, slot.coverage, argb & 0xFFFFFF);
}

void MainPage::drawGraph(int32_t y, int32_t value, int32_t barValue, const std::list<int32_t>& history,
                         uint32_t level, uint32_t bar, uint32_t pen, Text& caption, const wchar_t* captionText,
                         uint32_t captionColour) {
    const int32_t x = 4;
    fill(x, y + 100 - value, graphWidth, value, level);
    fill(x + graphWidth + graphGap, y + 100 - barValue, barWidth, barValue, bar);
    int32_t column = x + graphWidth - 1;
    for (int32_t v : history) {
        if (v != 0 && !baseOpaque) {
            recorder->drawOver(work, [&](Gdiplus::Graphics& g) {
                Gdiplus::Pen linePen(Color(pen), 1.0f);
                g.DrawLine(&linePen, column, y + 99, column, y + 99 - v);
            });
        } else if (v != 0) {
            // Each line length is learnt once from GDI+, at the newest column.
            auto [line, fresh] = columns.try_emplace((static_cast<int64_t>(y) << 32) | static_cast<uint32_t>(v));
            if (fresh) {
                const int32_t c = x + graphWidth - 1;
                line->second = recorder->record([&](Gdiplus::Graphics& g) {
                    Gdiplus::Pen linePen(Color(pen), 1.0f);
                    g.DrawLine(&linePen, c, y + 99, c, y + 99 - v);
                });
                line->second.left -= c;
            }
            Tiravo::blend(work, line->second, pen & 0xFFFFFF, column, 0);
        } else {
            // A zero-length line may draw nothing; a zero still shows as the
            // column's bottom pixel.
            fill(column, y + 99, 1, 1, pen);
        }
        --column;
    }
    drawText(caption, captionText, captionColour, tools->font15, x + 2.0f, y + 85 - 4.0f, nullptr);
}

void MainPage::drawImage(Gdiplus::Bitmap* image, int x, int y) {
    if (!image) return;
    const int w = static_cast<int>(image->GetWidth()), h = static_cast<int>(image->GetHeight());
    // Pixel size, whatever resolution the image carries.
    auto gdiDraw = [&](Gdiplus::Graphics& g) { g.DrawImage(image, x, y, w, h); };
    const int left = std::max(x, 0), top = std::max(y, 0);
    const int right = std::min(x + w, Tiravo::LcdWidth), bottom = std::min(y + h, Tiravo::LcdHeight);
    if (right <= left || bottom <= top) return;
    const size_t rowBytes = static_cast<size_t>(right - left) * 4;
    bool overBase = true;
    for (int r = top; r < bottom && overBase; ++r)
        overBase = std::memcmp(work.row(r) + left, base.row(r) + left, rowBytes) == 0;
    if (!overBase) {
        // Something drawn earlier lies below: let GDI+ blend it.
        recorder->drawOver(work, gdiDraw);
        return;
    }
    auto [entry, fresh] = patches.try_emplace(image);
    Patch& patch = entry->second;
    if (fresh || patch.x != left || patch.y != top) {
        Tiravo::Picture over = base;
        recorder->drawOver(over, gdiDraw);
        patch = Patch{left, top, right - left, bottom - top, {}};
        for (int r = top; r < bottom; ++r)
            patch.pixels.insert(patch.pixels.end(), over.row(r) + left, over.row(r) + right);
    }
    for (int r = 0; r < patch.height; ++r)
        std::memcpy(work.row(top + r) + left, patch.pixels.data() + static_cast<size_t>(r) * patch.width, rowBytes);
}
