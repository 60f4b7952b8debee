#include "Connection.h"

#include "Canvas.h"
#include "Clock.h"
#include "LcdDevice.h"
#include "PreviewWindow.h"
#include "SystemEvents.h"

namespace Tiravo {
namespace {

const BYTE* blackRows() {
    static const std::unique_ptr<BYTE[]> rows = [] {
        auto black = std::make_unique<BYTE[]>(LcdPixelBytes);
        for (size_t i = 3; i < LcdPixelBytes; i += 4) black[i] = 0xFF;
        return black;
    }();
    return rows.get();
}

}  // namespace

// The LCD's connection.

std::unique_ptr<LcdOutput> LcdOutput::open(const ButtonState& heldBefore, int64_t nowMs) {
    auto device = std::make_unique<LcdDevice>();
    if (!device->init()) return nullptr;
    // A button held since the last connection went is no new press.
    device->carryHeld(heldBefore);
    std::unique_ptr<LcdOutput> output(new LcdOutput(std::move(device)));
    output->link.start(nowMs);
    return output;
}

LcdOutput::LcdOutput(std::unique_ptr<LcdDevice> device) : device(std::move(device)) {}

LcdOutput::~LcdOutput() = default;

void LcdOutput::poll() { device->poll(); }

const ButtonState* LcdOutput::buttons() const { return device->buttons(); }

bool LcdOutput::show(Canvas& canvas) {
    if (!rows) {
        rows = std::make_unique<BYTE[]>(LcdPixelBytes);
        rowsComposition = canvas.compositionCount() - 1;
    }
    if (rowsComposition != canvas.compositionCount()) {
        canvas.exportTo(rows.get());
        rowsComposition = canvas.compositionCount();
    }
    // Every frame, so the LCD keeps its picture and its buttons flowing.
    return device->setBackground(rows.get());
}

bool LcdOutput::showBlack() { return device->setBackground(blackRows()); }

bool LcdOutput::endFrame(bool accepted) {
    device->update();
    return link.pictureAnswered(accepted);
}

bool LcdOutput::goneWhenAsked(int64_t nowMs) { return link.checkDue(nowMs) && !device->sdkReportsConnected(); }

// Preview mode's window.

PreviewOutput::PreviewOutput(HINSTANCE instance, const std::wstring& name, LPCWSTR iconResource, int64_t lastTryMs)
    : preview(std::make_unique<PreviewWindow>(instance, name, iconResource)), lastTryMs(lastTryMs) {}

PreviewOutput::~PreviewOutput() = default;

HWND PreviewOutput::window() const { return preview->handle(); }

void PreviewOutput::show() {
    if (preview->exists()) InvalidateRect(preview->handle(), nullptr, FALSE);
}

bool PreviewOutput::tryDue(int64_t nowMs) {
    if (!intervalPassed(nowMs, lastTryMs, tryIntervalMs)) return false;
    lastTryMs = nowMs;
    return true;
}

// The states and their transitions.

Connection::Connection(HINSTANCE instance, std::wstring name, LPCWSTR iconResource)
    : instance(instance), name(std::move(name)), iconResource(iconResource) {
    events = std::make_unique<SystemEvents>(instance);
    int64_t now = clock().nowMs();
    lcd = LcdOutput::open(carried, now);
    if (lcd)
        current = State::Lcd;
    else
        enterPreview(State::Preview, now);
}

Connection::~Connection() {
    lcd.reset();
    // Normally the window is gone by now (Exit destroyed it); it is not when
    // a page ended the loop or the loop never ran.
    preview.reset();
    leaving.reset();
    events.reset();
}

HWND Connection::window() const { return preview ? preview->window() : nullptr; }

HWND Connection::eventsWindow() const { return events->handle(); }

bool Connection::follow() {
    int64_t now = clock().nowMs();
    events->follow(now);
    DisplaysOff::Edge edge = displaysOff.follow(events->rest(), now);
    // Asleep, the keyboard's software may have lost the SDK's connection
    // without saying so: take it anew rather than trust it. Modern Standby
    // may tell no resume, but the displays do come back.
    bool retakeWanted = events->takeResume();
    if (edge == DisplaysOff::Edge::CameBack && displaysOff.endedLong()) retakeWanted = true;
    switch (current) {
    case State::Preview:
    case State::Lost:
        if (preview->tryDue(now)) tryLcd(now);
        break;
    case State::Lcd:
        if (retakeWanted)
            retake(now);
        else if (lcd->goneWhenAsked(now))
            lose(now);
        break;
    }
    return edge == DisplaysOff::Edge::CameBack;
}

void Connection::enterPreview(State state, int64_t nowMs) {
    leaving.reset();  // one window class at a time
    preview = std::make_unique<PreviewOutput>(instance, name, iconResource, nowMs);
    current = state;
}

void Connection::tryLcd(int64_t nowMs) {
    lcd = LcdOutput::open(carried, nowMs);
    if (!lcd) return;
    carried = ButtonState{};
    // From here on the program runs as if it had started with the LCD. The
    // window goes without ending the loop, and its tray icon with it, but
    // only at the end of this frame: taking the icon down may wait on the
    // shell (2 s under Wine with no window manager), and the LCD's first
    // picture should not.
    leaving = std::move(preview);
    current = State::Lcd;
}

void Connection::lose(int64_t nowMs) {
    carried = *lcd->buttons();
    lcd.reset();
    // The loss counts as a try: the next comes 2 s on, as at a start without it.
    enterPreview(State::Lost, nowMs);
}

void Connection::retake(int64_t nowMs) {
    carried = *lcd->buttons();
    lcd.reset();
    lcd = LcdOutput::open(carried, nowMs);
    if (lcd)
        carried = ButtonState{};
    else
        enterPreview(State::Lost, nowMs);
}

void Connection::poll() {
    if (lcd) lcd->poll();
}

const ButtonState* Connection::buttons() const { return lcd ? lcd->buttons() : nullptr; }

void Connection::show(Canvas& canvas) {
    if (lcd)
        accepted = lcd->show(canvas);
    else
        preview->show();
}

void Connection::showDark() {
    if (lcd) accepted = lcd->showBlack();
}

void Connection::endFrame() {
    if (lcd && lcd->endFrame(std::exchange(accepted, true))) lose(clock().nowMs());
    leaving.reset();
}

}  // namespace Tiravo
