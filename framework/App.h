#pragma once

#include "ButtonState.h"
#include "MonoPage.h"

#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include <windows.h>
#include <gdiplus.h>

namespace Tiravo {

// Menu command ids of the tray menu. From About on they go to onMenuCommand,
// which the options page calls with About and Settings too.
enum MenuCommand : int {
    CommandShow = 32769,
    CommandHide = 32770,
    CommandExit = 32771,
    CommandAbout = 32772,
    CommandSettings = 32773,
};

class Canvas;
class Connection;
class MonoLcd;
class Page;

// Keeps COM initialised on this thread for the life of the owner.
class ComApartment {
public:
    ComApartment();  // throws SysException when COM cannot be initialised
    ~ComApartment();
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
};

// The application base: one per process. Owns the connection (the LCD or the
// preview window), the canvas and every registered page, and runs the frame
// loop.
class App {
public:
    App(HINSTANCE instance, std::wstring name, LPCWSTR iconResource, int64_t frameIntervalMs);
    virtual ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // Menu commands from 32772 on (About, Settings, ...).
    virtual void onMenuCommand(int32_t id) = 0;
    // The displays came on again after Windows had them off; called at the
    // start of the first frame that runs the pages again.
    virtual void onDisplaysBack() {}

    // Registers the first page and activates it; takes ownership.
    void setMainPage(Page* page);
    // Registers a further page; takes ownership.
    void addPage(Page* page, bool atFront);
    // Registers a page of the mono LCD (see MonoPage.h for the order's
    // meaning); takes ownership.
    void addMonoPage(MonoPage* page);
    // Draws the buttons' labels for a second after a press on the mono LCD;
    // none without.
    void setMonoLabelPainter(MonoLabelPainter painter);
    // The frame loop; returns when the program is to end.
    void run();
    // One frame of the loop without its sleep: buttons, pages, slide,
    // composition and the pictures' way out. Tests and benchmarks may hand
    // in the buttons (null: the LCD's, or none in preview mode), and the
    // mono LCD's: given, the mono pages run whether that LCD is there or
    // not. False when the program is to end.
    bool runFrame(const ButtonState* buttons = nullptr, const MonoButtons* monoButtons = nullptr);
    void switchPage(Page* next, int32_t type);

    Page* findPage(const std::wstring& name) const;
    Page* getMainPage() const { return mainPage; }
    Page* getActivePage() const { return activePage; }
    MonoPage* findMonoPage(const std::wstring& name) const;
    MonoPage* getActiveMonoPage() const;
    // The mono pages' last picture (6,880 bytes) and its version, which
    // moves when the picture changed.
    const BYTE* getMonoPicture() const;
    uint64_t getMonoPictureVersion() const;
    int32_t getTransitionType() const { return transitionType; }
    std::wstring getName() const { return name; }
    HINSTANCE getInstance() const { return instance; }
    // The preview window; null in LCD mode.
    HWND getWindow() const;
    // Whether the colour LCD takes the pictures.
    bool isLcdMode() const;
    // Whether a mono LCD does.
    bool hasMonoLcd() const;
    // While Windows has the displays off (or the session is not the
    // console's) the pages rest and the LCD is black.
    bool isDark() const;
    // The window that hears the system's broadcasts, in both modes; null if
    // it could not be made.
    HWND getEventsWindow() const;
    Canvas* getCanvas() const { return canvas.get(); }
    float getTransitionProgress() const { return transitionProgress; }
    bool isTransitioning() const { return transitioning; }

    // A command ran inside the message pump (perhaps a modal dialog): the
    // frame's sleep then counts from its end.
    void markFrameTimeStale() { frameTimeStale = true; }

    // The one application object, for the window procedure.
    static App* current();

    // How often LCD mode takes the window messages (preview mode: every frame).
    static constexpr int64_t lcdPumpIntervalMs = 250;

private:
    const ButtonState* frameButtons() const;
    void composeCanvas(bool transitionFrame, Gdiplus::Bitmap* previousSurface, float progress, int32_t type);
    void pumpMessages(bool& running);

    ComApartment com;
    bool frameTimeStale = false;
    std::unique_ptr<ButtonState> idleButtons;
    HINSTANCE instance;
    std::unique_ptr<Connection> connection;
    std::unique_ptr<Canvas> canvas;
    int64_t frameInterval;
    int64_t lastPumpMs = 0;
    std::wstring name;
    LPCWSTR iconResource;
    Page* mainPage = nullptr;
    Page* activePage = nullptr;
    Page* previousPage = nullptr;
    std::list<std::unique_ptr<Page>> pages;
    std::unique_ptr<MonoLcd> mono;
    int32_t transitionType = 3;
    float transitionProgress = 1.0f;
    bool transitioning = false;

    // Buttons handed to runFrame, for this frame only.
    ButtonState givenButtons{};
    bool buttonsGiven = false;
    // What the canvas shows, so a frame in which nothing changed reuses it.
    uint64_t composedChanges = 0;
    bool canvasSteady = false;
};

}  // namespace Tiravo
