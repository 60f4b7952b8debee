#include "App.h"

#include "Canvas.h"
#include "Clock.h"
#include "Connection.h"
#include "MonoLcd.h"
#include "Page.h"
#include "Probe.h"
#include "SysException.h"

#include <objbase.h>

namespace Tiravo {
namespace {

App* theApp = nullptr;

constexpr int64_t transitionFrameMs = 16;

}  // namespace

ComApartment::ComApartment() {
    if (FAILED(CoInitialize(nullptr)))
        throw SysException(L"Cannot initialise COM library", L"Tiravo Init Error");
}

ComApartment::~ComApartment() { CoUninitialize(); }

App* App::current() { return theApp; }

App::App(HINSTANCE instance, std::wstring name, LPCWSTR iconResource, int64_t frameIntervalMs)
    : instance(instance), frameInterval(frameIntervalMs), name(std::move(name)), iconResource(iconResource) {
    idleButtons = std::make_unique<ButtonState>();
    connection = std::make_unique<Connection>(instance, this->name, iconResource);
    // Pages make their surfaces in their constructors, so GDI+ must be up
    // before any page exists.
    canvas = std::make_unique<Canvas>();
    mono = std::make_unique<MonoLcd>(*this);
    theApp = this;
}

App::~App() {
    // Pages first: the canvas shuts GDI+ down, and page surfaces are GDI+.
    while (!pages.empty()) pages.pop_front();
    mono->clear();
    canvas.reset();
    connection.reset();
    if (theApp == this) theApp = nullptr;
}

HWND App::getWindow() const { return connection->window(); }
bool App::isLcdMode() const { return connection->isLcd(); }
bool App::hasMonoLcd() const { return connection->hasMono(); }
bool App::isDark() const { return connection->isDark(); }
HWND App::getEventsWindow() const { return connection->eventsWindow(); }

void App::setMainPage(Page* page) {
    std::unique_ptr<Page> owned(page);
    if (!page) throw SysException(L"Main page empty", L"Tiravo Init Error");
    // Only a page that loaded becomes the main page: one that threw is
    // deleted on the way out and must not be pointed at.
    page->loadResources(canvas.get());
    pages.push_back(std::move(owned));
    mainPage = page;
    page->onActivate();
    activePage = page;
}

void App::addPage(Page* page, bool atFront) {
    if (atFront)
        pages.emplace_front(page);
    else
        pages.emplace_back(page);
}

void App::addMonoPage(MonoPage* page) { mono->add(std::unique_ptr<MonoPage>(page)); }

void App::setMonoLabelPainter(MonoLabelPainter painter) { mono->setLabelPainter(painter); }

MonoPage* App::findMonoPage(const std::wstring& pageName) const { return mono->find(pageName); }

MonoPage* App::getActiveMonoPage() const { return mono->active(); }

const BYTE* App::getMonoPicture() const { return mono->picture(); }

uint64_t App::getMonoPictureVersion() const { return mono->pictureVersion(); }

Page* App::findPage(const std::wstring& pageName) const {
    for (const auto& page : pages)
        if (page->getName() == pageName) return page.get();
    return nullptr;
}

void App::pumpMessages(bool& running) {
    if (connection->hasAnyLcd()) {
        // Only the events window's broadcasts come with an LCD, and they can
        // wait a moment; an empty look at the queue is a round trip to the
        // window system's server under Wine.
        int64_t now = clock().nowMs();
        if (!intervalPassed(now, lastPumpMs, lcdPumpIntervalMs)) return;
        lastPumpMs = now;
    }
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            running = false;
            return;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

const ButtonState* App::frameButtons() const {
    if (buttonsGiven) return &givenButtons;
    const ButtonState* lcdButtons = connection->buttons();
    return lcdButtons ? lcdButtons : idleButtons.get();
}

void App::run() {
    if (!activePage) throw SysException(L"Main page not created or activated", L"Tiravo Init Error");
    for (auto& page : pages) page->loadResources(canvas.get());
    mono->loadResources(canvas.get());

    Clock& time = clock();
    bool running = true;
    while (running) {
        frameTimeStale = false;
        int64_t start = time.nowMs();
        running = runFrame();

        int64_t end = time.nowMs();
        int64_t reference = frameTimeStale ? end : start;
        // A slide waits while the displays are off, at the usual pace.
        int64_t interval = transitioning && !connection->isDark() ? transitionFrameMs : frameInterval;
        int64_t wait = reference + interval - end;
        // A clock that stepped back mid-frame would stretch the sleep by the step.
        if (wait > interval) wait = interval;
        if (wait > 0) {
            ProbeScope part(Part::Sleep);
            time.sleepMs(wait);
        }
    }
}

bool App::runFrame(const ButtonState* buttons, const MonoButtons* monoButtons) {
    bool running = true;
    {
        ProbeScope part(Part::Messages);
        // In both modes: the events window hears resume and the displays.
        pumpMessages(running);
        // Here only: a modal loop (About, Settings, an error box) never runs
        // this, so the window it may belong to stays while it is open.
        if (running && connection->follow()) onDisplaysBack();
    }
    {
        ProbeScope part(Part::Buttons);
        connection->poll();
    }
    if (connection->isDark()) {
        // Nothing is collected or drawn, so a laptop's graphics card may
        // sleep; the buttons' held state stays current meanwhile.
        connection->showDark();
        connection->endFrame();
        return running;
    }
    buttonsGiven = buttons != nullptr;
    if (buttons) givenButtons = *buttons;

    // Iterate by position: a page's update may switch pages, and a page
    // made active earlier in this frame draws in this frame.
    for (auto& page : pages) {
        bool isActive = page.get() == activePage;
        bool updated;
        {
            ProbeScope part(Part::Update);
            updated = page->update(isActive, frameButtons());
        }
        if (!updated) {
            running = false;
            break;
        }
        if (isActive) {
            ProbeScope part(Part::Draw);
            page->draw(canvas.get(), frameButtons());
        }
    }

    Gdiplus::Bitmap* previousSurface = nullptr;
    float progress = 0.0f;
    int32_t type = 3;
    bool transitionFrame = transitioning;
    if (transitioning) {
        transitionProgress += 0.1f;
        if (transitionProgress > 1.0f) {
            transitionProgress = 1.0f;
            transitioning = false;
        }
        previousSurface = previousPage ? previousPage->getSurface() : nullptr;
        progress = transitionProgress;
        type = transitionType;
    }
    {
        ProbeScope part(Part::Compose);
        composeCanvas(transitionFrame, previousSurface, progress, type);
    }
    {
        ProbeScope part(Part::Export);
        connection->show(*canvas);
    }

    // After the colour pages, which tick the collector: the mono pages read
    // the same figures. They rest while no mono LCD is there.
    if (!monoButtons) monoButtons = connection->monoButtons();
    if (monoButtons && !mono->empty()) {
        ProbeScope part(Part::Mono);
        if (!mono->frame(*monoButtons, clock().nowMs())) running = false;
        connection->showMono(mono->picture(), mono->pictureVersion());
    }
    {
        ProbeScope part(Part::FrameEnd);
        connection->endFrame();
    }
    buttonsGiven = false;
    return running;
}

void App::composeCanvas(bool transitionFrame, Gdiplus::Bitmap* previousSurface, float progress, int32_t type) {
    // The same opaque picture composed again over itself changes nothing:
    // keep the canvas (and so whatever was exported of it). A switch of pages
    // always starts a slide, whose frames leave the canvas unsteady, so the
    // count compared is always the active page's own.
    bool unchanged = !transitionFrame && canvasSteady && activePage->countsChanges() &&
                     activePage->surfaceChanges() == composedChanges;
    if (unchanged) return;
    canvas->compose(activePage->getSurface(), previousSurface, progress, type);
    composedChanges = activePage->surfaceChanges();
    canvasSteady = !transitionFrame && canvas->isComposeRepeatable();
}

void App::switchPage(Page* next, int32_t type) {
    // Nothing to show without a page: keep the current one.
    if (!next) return;
    Page* left = activePage;
    previousPage = left;
    activePage = next;
    transitionType = type;
    transitioning = true;
    transitionProgress = transitionProgress < 1.0f ? 1.0f - transitionProgress : 0.0f;
    if (left) left->onDeactivate();
    // Buttons still held from the press that caused the switch count as held,
    // not pressed, on the new page. The mono LCD's are its own.
    connection->poll(false);
    if (buttonsGiven) givenButtons.clearPressed();
    next->onActivate();
}

}  // namespace Tiravo
