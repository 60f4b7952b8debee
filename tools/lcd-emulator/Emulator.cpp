/*
 * Answers the applet's LCD calls one at a time under a single lock: init reads the LCDEMU_
 * environment variables, later calls report buttons and take pictures, and shutdown puts things
 * back. Calls check for an accepted init first, and outcomes go to the log. Button states come
 * from a parsed schedule in script mode and from the window in interactive mode. update() alone
 * moves frame_, so the polls and pictures between two updates share one frame number. reset()
 * starts frame_ again, while the counts of inits and updates, the load time and the record of a
 * loss outlive it.
 */
#include "Emulator.h"

#include "Text.h"

#include <cstdio>
#include <mutex>
#include <vector>

namespace LcdEmu {
namespace {

// Pictures written per accepted init, colour and mono counted together.
constexpr uint64_t defaultCaptureLimit = 100000;

// Read afresh on each init; a setting that must last beyond init is copied into a member of
// Emulator. The values here stand when a variable is blank.
struct Settings {
    bool interactive = true;
    bool accept = true;
    std::wstring buttons;
    std::wstring captureDir;
    uint64_t captureLimit = defaultCaptureLimit;
    uint64_t repeat = 0;  // 0: the schedule does not repeat
    std::wstring logPath;
    // An LCD that is not ready yet: inits refused while either holds.
    uint64_t refuseTries = 0;
    // Measured from loadedAt_, not from the first init.
    uint64_t refuseMs = 0;
    // The connection goes after this update, for this long.
    uint64_t loseAfter = 0;
    uint64_t loseMs = 0;
    // The LCDs plugged in at the start, and when they come and go.
    unsigned lcds = KindColour;
    std::wstring plug;
};

std::string badSetting(const wchar_t* name, std::wstring_view value) {
    return "bad-setting " + toUtf8(name) + "=" + quoted(toUtf8(value));
}

// A two-valued setting; anything else keeps the default and is reported.
bool choice(const wchar_t* name, const wchar_t* yes, const wchar_t* no, bool fallback,
            std::vector<std::string>& notes) {
    // The raw text is kept for the note, while the comparison uses the trimmed lower-case form, so
    // " Script " matches "script". For the same reason yes and no must be passed in lower case.
    std::wstring raw = environmentVariable(name);
    std::wstring value = asciiLower(trim(raw));
    if (value.empty()) return fallback;
    if (value == yes) return true;
    if (value == no) return false;
    notes.push_back(badSetting(name, raw));
    return fallback;
}

// A whole number of at most 18 digits; anything else keeps the default and
// is reported.
void count(const wchar_t* name, uint64_t& value, std::vector<std::string>& notes) {
    std::wstring raw = environmentVariable(name);
    // Only a view, so the text it looks into has to stay in a named variable until the end.
    std::wstring_view digits = trim(raw);
    if (digits.empty()) return;
    // Eighteen nines still fit in 64 bits, so read cannot overflow below. Longer input is turned
    // down even when it is only leading zeros.
    bool ok = digits.size() <= 18;
    uint64_t read = 0;
    for (wchar_t c : digits) {
        if (c < L'0' || c > L'9') ok = false;
        if (ok) read = read * 10 + static_cast<uint64_t>(c - L'0');
    }
    if (ok)
        value = read;
    else
        notes.push_back(badSetting(name, raw));
}

Settings readSettings(std::vector<std::string>& notes) {
    Settings s;
    s.interactive = choice(L"LCDEMU_MODE", L"interactive", L"script", true, notes);
    s.accept = choice(L"LCDEMU_INIT", L"accept", L"refuse", true, notes);
    s.buttons = environmentVariable(L"LCDEMU_BUTTONS");
    s.captureDir = std::wstring(trim(environmentVariable(L"LCDEMU_CAPTURE_DIR")));
    s.logPath = environmentVariable(L"LCDEMU_LOG");
    count(L"LCDEMU_CAPTURE_LIMIT", s.captureLimit, notes);
    count(L"LCDEMU_REPEAT", s.repeat, notes);
    count(L"LCDEMU_REFUSE_TRIES", s.refuseTries, notes);
    count(L"LCDEMU_REFUSE_MS", s.refuseMs, notes);
    count(L"LCDEMU_LOSE_AFTER", s.loseAfter, notes);
    count(L"LCDEMU_LOSE_MS", s.loseMs, notes);
    std::wstring lcds = environmentVariable(L"LCDEMU_LCDS");
    // A blank value keeps the colour LCD and leaves no note.
    if (!trim(lcds).empty() && !Plugs::parseInitial(lcds, s.lcds)) notes.push_back(badSetting(L"LCDEMU_LCDS", lcds));
    s.plug = environmentVariable(L"LCDEMU_PLUG");
    return s;
}

// Creates the folder and any missing parents; 0 when it exists after, else
// the Win32 error.
DWORD makeDirectories(const std::wstring& path) {
    // Starts at 1 so that a leading separator does not give an empty path. For C:\a\b the loop
    // tries C: and C:\a, and the call after it makes the last part.
    for (size_t i = 1; i < path.size(); ++i) {
        // Failures on the way (drive roots, shares, existing parents) are fine:
        // only the folder itself counts.
        if (path[i] == L'\\' || path[i] == L'/') CreateDirectoryW(path.substr(0, i).c_str(), nullptr);
    }
    // The error is fetched at once, because the attribute query below may overwrite it.
    DWORD error = CreateDirectoryW(path.c_str(), nullptr) ? 0 : GetLastError();
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return 0;
    // A plain file of that name gives ERROR_ALREADY_EXISTS, which would mislead here, so it
    // becomes ERROR_DIRECTORY. The result is nonzero whenever the folder is not there.
    return error && error != ERROR_ALREADY_EXISTS ? error : ERROR_DIRECTORY;
}

bool isSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

}  // namespace

// Accepts when the settings allow it, the start-up refusals are over, no loss is running and, in
// interactive mode, the window opens. Whatever was set up before a late refusal is undone by
// reset().
bool Emulator::init(const wchar_t* friendlyName, int lcdType) {
    std::lock_guard guard(lock_);
    // A second init without a shutdown closes the earlier window and log first.
    reset();

    // Collected rather than logged at once, since the init line comes first in the log and its
    // result is known only at the end.
    std::vector<std::string> notes;
    Settings settings = readSettings(notes);
    if (!settings.logPath.empty()) log_.open(settings.logPath);
    std::wstring name = friendlyName ? friendlyName : L"";

    // Refused inits count too, this one included: with LCDEMU_REFUSE_TRIES=2 the first and second
    // are refused and the third can pass.
    ++inits_;
    uint64_t sinceLoad = GetTickCount64() - loadedAt_;
    bool starting = inits_ <= settings.refuseTries || sinceLoad < settings.refuseMs;
    if (starting)
        notes.push_back("not-ready init=" + std::to_string(inits_) + " ms=" + std::to_string(sinceLoad));
    uint64_t now = GetTickCount64();
    // lostUntil_ is 0 until a loss has happened, so this is false before one.
    bool away = now < lostUntil_;
    if (away) notes.push_back("away ms-left=" + std::to_string(lostUntil_ - now));
    bool accepted = settings.accept && !starting && !away;
    {
        std::vector<std::wstring> bad;
        // Parsed even for an init that will be refused, so bad items show up in the log either
        // way.
        plugs_ = Plugs::parse(settings.lcds, settings.plug, bad);
        for (const std::wstring& item : bad) notes.push_back("bad-plug-item " + quoted(toUtf8(item)));
    }
    if (accepted) {
        if (!settings.interactive) {
            std::vector<std::wstring> bad;
            // In interactive mode LCDEMU_BUTTONS is not parsed, and the schedule stays as reset()
            // left it.
            schedule_ = Schedule::parse(settings.buttons, bad);
            repeat_ = settings.repeat;
            for (const std::wstring& item : bad) notes.push_back("bad-schedule-item " + quoted(toUtf8(item)));
        }
        if (!settings.captureDir.empty()) {
            std::wstring dir = settings.captureDir;
            while (dir.size() > 1 && isSeparator(dir.back()) && dir[dir.size() - 2] != L':') dir.pop_back();
            // A folder that cannot be made does not refuse the init: captureDir_ stays empty,
            // which turns capturing off.
            if (DWORD error = makeDirectories(dir)) {
                notes.push_back("capture-error dir=" + quoted(toUtf8(dir)) + " error=" + std::to_string(error));
            } else {
                captureDir_ = dir;
                captureLimit_ = settings.captureLimit;
            }
        }
        if (settings.interactive) {
            DWORD error = 0;
            std::wstring title = name.empty() ? L"LCD emulator" : L"LCD emulator - " + name;
            // The panels of the LCDs asked for that are ever plugged in.
            unsigned kinds = static_cast<unsigned>(lcdType) & plugs_.ever();
            // Both values are bit masks: a request for both LCDs when only the mono one is ever
            // plugged in opens the mono panel alone. With nothing in common the colour panel is
            // shown.
            window_ = EmulatorWindow::open(title, kinds ? kinds : KindColour, error);
            if (!window_) {
                accepted = false;
                notes.push_back("window-error error=" + std::to_string(error));
            }
        }
    }

    log_.line("init name=" + quoted(toUtf8(name)) + " type=" + std::to_string(lcdType) + " -> " +
              (accepted ? "1" : "0"));
    for (const std::string& note : notes) log_.line(note);
    if (!accepted) {
        // The log stays open: what the applet calls after a refusal is
        // exactly what a test of the refusal wants to see.
        reset(KeepLog);
        return false;
    }
    connected_ = true;
    // The starting point for update(), which logs only what has changed since.
    plugged_ = pluggedNow();
    // Set after the last possible refusal, as reset() clears them.
    loseAfter_ = settings.loseAfter;
    loseMs_ = settings.loseMs;
    return true;
}

void Emulator::whileLost(const std::string& call) { log_.line(call + " lost"); }

void Emulator::notConnected(const char* call) { log_.line(std::string(call) + " not-connected"); }

// lcdType is a mask, and one match is enough: asking for both LCDs answers true when either is
// plugged in.
bool Emulator::isConnected(int lcdType) {
    std::lock_guard guard(lock_);
    if (!connected_) {
        notConnected("isConnected");
        return false;
    }
    if (lost_) {
        whileLost("isConnected type=" + std::to_string(lcdType) + " -> 0");
        return false;
    }
    bool there = (pluggedNow() & static_cast<unsigned>(lcdType)) != 0;
    log_.line("isConnected type=" + std::to_string(lcdType) + (there ? " -> 1" : " -> 0"));
    return there;
}

// Depends on the clock as well as on updates, so two calls within one frame can differ. The caller
// holds lock_.
unsigned Emulator::pluggedNow() const { return plugs_.at(updates_, GetTickCount64() - loadedAt_); }

bool Emulator::isButtonPressed(int code) {
    std::lock_guard guard(lock_);
    if (!connected_) {
        notConnected("button");
        return false;
    }
    // Two codes combined, such as 0x0300 for left and right, match no entry and answer false.
    int button = buttonIndex(code);
    unsigned kind = button >= 0 && isMonoButton(button) ? KindMono : KindColour;
    // The order matters: interactiveDown() marks a press as seen, so it must not run while the LCD
    // is unplugged. A press made then is reported by the first poll after the LCD is back.
    bool down = !lost_ && button >= 0 && (pluggedNow() & kind) &&
                (window_ ? interactiveDown(button) : scriptedDown(button));
    // The longest line has 54 characters, with eight hex digits and a 20-digit frame.
    char text[96];
    std::snprintf(text, sizeof text, "button code=0x%04x frame=%s -> %d", static_cast<unsigned>(code),
                  std::to_string(frame_).c_str(), down ? 1 : 0);
    log_.line(text);
    return down;
}

// With N = 3, frame 7 reads as frame 1, since 6 mod 3 is 0. frame_ starts at 1, so the subtraction
// cannot go below zero.
bool Emulator::scriptedDown(int button) const {
    // A repeating schedule reads frame F as frame ((F - 1) mod N) + 1.
    uint64_t frame = repeat_ ? (frame_ - 1) % repeat_ + 1 : frame_;
    return schedule_.isDown(button, frame);
}

bool Emulator::interactiveDown(int button) {
    // A press since the last poll reads as down for the whole of this frame,
    // even if already released: a quick click or key tap is never lost.
    uint32_t presses = window_->pressCount(button);
    // Compares for a difference, not an amount: a count that went from 2 to 5 between polls is
    // reported as one press.
    if (presses != pressesSeen_[button]) {
        pressesSeen_[button] = presses;
        pressFrame_[button] = frame_;
        return true;
    }
    return pressFrame_[button] == frame_ || window_->isHeld(button);
}

bool Emulator::setBackground(const BYTE* bitmap) {
    std::lock_guard guard(lock_);
    if (!connected_) {
        notConnected("setBackground");
        return false;
    }
    if (lost_) {
        whileLost("setBackground frame=" + std::to_string(frame_) + " -> 0");
        return false;
    }
    if (!bitmap) {
        log_.line("setBackground frame=" + std::to_string(frame_) + " -> 0");
        return false;
    }
    if (!(pluggedNow() & KindColour)) {
        log_.line("setBackground frame=" + std::to_string(frame_) + " -> 0 unplugged");
        return false;
    }
    // Shown and captured during the call, under the lock; the bitmap must hold pictureBytes bytes.
    if (window_) window_->showPicture(bitmap, frame_);
    // Before the log line, so a test that sees the line finds the file.
    capture(bitmap, pictureBytes, L"frame-", L".bgra");
    log_.line("setBackground frame=" + std::to_string(frame_) + " -> 1");
    return true;
}

// Makes the same checks in the same order as setBackground(), for the mono LCD and its own file
// names.
bool Emulator::setMonoBackground(const BYTE* bitmap) {
    std::lock_guard guard(lock_);
    if (!connected_) {
        notConnected("monoSetBackground");
        return false;
    }
    std::string line = "monoSetBackground frame=" + std::to_string(frame_);
    if (lost_) {
        whileLost(line + " -> 0");
        return false;
    }
    if (!bitmap) {
        log_.line(line + " -> 0");
        return false;
    }
    if (!(pluggedNow() & KindMono)) {
        log_.line(line + " -> 0 unplugged");
        return false;
    }
    if (window_) window_->showMonoPicture(bitmap, frame_);
    capture(bitmap, monoPictureBytes, L"mono-", L".mono");
    log_.line(line + " -> 1");
    return true;
}

// Files are named after the frame, so frame 42 gives frame-000042.bgra. A second picture in the
// same frame replaces the first but still counts towards the limit.
void Emulator::capture(const BYTE* bitmap, size_t size, const wchar_t* prefix, const wchar_t* extension) {
    if (captureDir_.empty() || captured_ >= captureLimit_) return;
    std::wstring number = std::to_wstring(frame_);
    if (number.size() < 6) number.insert(0, 6 - number.size(), L'0');
    std::wstring path = captureDir_;
    if (!isSeparator(path.back())) path += L'\\';
    path += prefix + number + extension;
    std::wstring partial = path + L".part";
    // Written aside and renamed, so a reader never sees half a picture.
    DWORD error = 0;
    {
        // Opened without sharing, so the inner scope has to end, closing the file, before the
        // rename can work.
        File file(CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                              nullptr));
        DWORD written = 0;
        if (!file || !WriteFile(file.get(), bitmap, static_cast<DWORD>(size), &written, nullptr) ||
            written != size)
            error = GetLastError();
    }
    if (!error && !MoveFileExW(partial.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) error = GetLastError();
    if (error) {
        // No partial file stays behind, and a failed picture does not count towards the limit. The
        // caller still answers true to the applet.
        DeleteFileW(partial.c_str());
        log_.line("capture-error file=" + quoted(toUtf8(path)) + " error=" + std::to_string(error));
        return;
    }
    ++captured_;
}

void Emulator::update() {
    std::lock_guard guard(lock_);
    if (!connected_) {
        notConnected("update");
        return;
    }
    // While lost, neither frame_ nor updates_ moves.
    if (lost_) {
        whileLost("update frame=" + std::to_string(frame_));
        return;
    }
    log_.line("update frame=" + std::to_string(frame_));
    // Raised before pluggedNow(), so a plug change tied to this update already shows in it.
    ++updates_;
    unsigned plugged = pluggedNow();
    // The exclusive or leaves the kinds whose state changed; the new state then tells plugged from
    // pulled.
    for (unsigned kind : {KindColour, KindMono}) {
        if ((plugged ^ plugged_) & kind)
            log_.line(std::string(plugged & kind ? "plugged " : "pulled ") + (kind == KindMono ? "mono" : "colour"));
    }
    plugged_ = plugged;
    // Compared before frame_ moves on, so LCDEMU_LOSE_AFTER=3 loses the connection at the third
    // update of an init. lossDone_ survives reset(), so a later init does not lose it again.
    if (loseAfter_ && !lossDone_ && frame_ == loseAfter_) {
        // As when the keyboard's software closes or restarts: the SDK keeps
        // answering, but nothing reaches the LCD until a new init.
        lost_ = true;
        lossDone_ = true;
        // Also survives reset(), since init() reads it to refuse until the time is up.
        lostUntil_ = GetTickCount64() + loseMs_;
        log_.line("lost for-ms=" + std::to_string(loseMs_));
    }
    ++frame_;
}

// Works while lost too. The line is written before reset() closes the log.
void Emulator::shutdown() {
    std::lock_guard guard(lock_);
    if (!connected_) {
        notConnected("shutdown");
        return;
    }
    log_.line("shutdown");
    reset();
}

// Expects lock_ to be held. Closing the window waits for its thread to end, so that thread must
// not need lock_.
void Emulator::reset(LogChoice logChoice) {
    if (window_) {
        window_->close();
        window_.reset();
    }
    if (logChoice == CloseLog) log_.close();
    connected_ = false;
    lost_ = false;
    loseAfter_ = 0;
    loseMs_ = 0;
    frame_ = 1;
    schedule_ = Schedule{};
    repeat_ = 0;
    captureDir_.clear();
    captureLimit_ = 0;
    captured_ = 0;
    // Frame 0 never occurs, so a zero in pressFrame_ means that no press has been reported.
    for (int i = 0; i < buttonCount; ++i) {
        pressesSeen_[i] = 0;
        pressFrame_[i] = 0;
    }
}

}  // namespace LcdEmu
