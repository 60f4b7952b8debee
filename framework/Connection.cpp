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

// A session of the SDK.

std::unique_ptr<LcdOutput> LcdOutput::open(const ButtonState& heldBefore, const MonoButtons& monoHeldBefore,
                                           int64_t nowMs) {
    auto device = std::make_unique<LcdDevice>();
    if (!device->init()) return nullptr;
    std::unique_ptr<LcdOutput> output(new LcdOutput(std::move(device)));
    // An SDK that opened without a mono LCD serves the colour one, as it
    // always did; beside a mono one, the colour one must be asked for.
    output->mono.present = output->device->sdkReportsMono();
    output->colour.present = !output->mono.present || output->device->sdkReportsConnected();
    if (output->goneAll()) return nullptr;
    // A button held since the last connection went is no new press.
    output->device->carryHeld(heldBefore);
    output->device->carryHeldMono(monoHeldBefore);
    output->colour.link.start(nowMs);
    output->mono.link.start(nowMs);
    return output;
}

LcdOutput::LcdOutput(std::unique_ptr<LcdDevice> device) : device(std::move(device)) {}

LcdOutput::~LcdOutput() = default;

void LcdOutput::poll(bool monoToo) {
    if (colour.present) device->poll();
    if (monoToo && mono.present) device->pollMono();
}

const ButtonState* LcdOutput::buttons() const { return colour.present ? device->buttons() : nullptr; }

const MonoButtons* LcdOutput::monoButtons() const { return mono.present ? device->monoButtons() : nullptr; }

// An LCD away is not polled, so its device keeps what it held when it went.
ButtonState LcdOutput::heldColour() const { return *device->buttons(); }

MonoButtons LcdOutput::heldMono() const { return *device->monoButtons(); }

bool LcdOutput::show(const Canvas& canvas) {
    if (!colour.present) return true;
    // Every frame, so the LCD keeps its picture and its buttons flowing.
    return device->setBackground(canvas.lcdRows());
}

bool LcdOutput::showBlack() { return !colour.present || device->setBackground(blackRows()); }

bool LcdOutput::showMonoBlack() {
    static const BYTE black[MonoPixelBytes] = {};
    return showMono(black, monoBlack);
}

bool LcdOutput::showMono(const BYTE* pixels, uint64_t version) {
    // The SDK keeps the mono picture: a picture already there is not sent
    // again, which is most frames of a page of figures.
    if (!mono.present || version == monoSent) return true;
    bool accepted = device->setMonoBackground(pixels);
    if (accepted) monoSent = version;
    return accepted;
}

bool LcdOutput::endFrame(bool colourAccepted, bool monoAccepted) {
    device->update();
    auto answer = [](LcdScreen& screen, bool accepted) {
        if (screen.present && screen.link.pictureAnswered(accepted)) screen.present = false;
    };
    answer(colour, colourAccepted);
    answer(mono, monoAccepted);
    return goneAll();
}

bool LcdOutput::followPlugs(int64_t nowMs) {
    // The colour LCD of a session that never had a mono one is asked as it
    // always was; an LCD away is asked at the same pace, so one plugged in
    // is followed within a second. One coming back starts with no refusals
    // and the buttons it held when it went.
    auto follow = [nowMs](LcdScreen& screen, bool there) {
        if (!screen.present && there) screen.link.start(nowMs);
        screen.present = there;
    };
    if (colour.link.checkDue(nowMs)) follow(colour, device->sdkReportsConnected());
    if (mono.link.checkDue(nowMs)) follow(mono, device->sdkReportsMono());
    // Whatever it had, it may have lost while away; the next frame's look
    // comes before any picture, whichever way it went.
    if (!mono.present) monoSent = 0;
    return goneAll();
}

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
    lcd = LcdOutput::open(carried, monoCarried, now);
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
        else if (lcd->followPlugs(now))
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
    lcd = LcdOutput::open(carried, monoCarried, nowMs);
    if (!lcd) return;
    carried = ButtonState{};
    monoCarried = MonoButtons{};
    // From here on the program runs as if it had started with the LCD. The
    // window goes without ending the loop, and its tray icon with it, but
    // only at the end of this frame: taking the icon down may wait on the
    // shell (2 s under Wine with no window manager), and the LCD's first
    // picture should not.
    leaving = std::move(preview);
    current = State::Lcd;
}

void Connection::keepHeld() {
    carried = lcd->heldColour();
    monoCarried = lcd->heldMono();
}

void Connection::lose(int64_t nowMs) {
    keepHeld();
    lcd.reset();
    // The loss counts as a try: the next comes 2 s on, as at a start without it.
    enterPreview(State::Lost, nowMs);
}

void Connection::retake(int64_t nowMs) {
    keepHeld();
    lcd.reset();
    lcd = LcdOutput::open(carried, monoCarried, nowMs);
    if (lcd) {
        carried = ButtonState{};
        monoCarried = MonoButtons{};
    } else
        enterPreview(State::Lost, nowMs);
}

void Connection::poll(bool monoToo) {
    if (lcd) lcd->poll(monoToo);
}

const ButtonState* Connection::buttons() const { return lcd ? lcd->buttons() : nullptr; }

const MonoButtons* Connection::monoButtons() const { return lcd ? lcd->monoButtons() : nullptr; }

void Connection::show(Canvas& canvas) {
    if (lcd)
        accepted = lcd->show(canvas);
    else
        preview->show();
}

void Connection::showMono(const BYTE* pixels, uint64_t version) {
    if (lcd) monoAccepted = lcd->showMono(pixels, version);
}

void Connection::showDark() {
    if (!lcd) return;
    accepted = lcd->showBlack();
    monoAccepted = lcd->showMonoBlack();
}

void Connection::endFrame() {
    if (lcd && lcd->endFrame(std::exchange(accepted, true), std::exchange(monoAccepted, true)))
        lose(clock().nowMs());
    leaving.reset();
}

}  // namespace Tiravo
