/*
 * Shows sound, mail, battery and date by collecting what the picture depends on into one scene and
 * painting only when it differs from the scene last drawn. Rendering fills an in-memory raster,
 * which is copied to the page's surface before the change is announced. The statistics are read
 * afresh for each draw, while the date passes through two caches, one before the clock and one
 * before the text fitting.
 */
#include "MonoOtherPage.h"

#include "MonoLabels.h"
#include "MonoText.h"
#include "SystemInfo.h"

namespace mono {

namespace {

constexpr auto relaxed = std::memory_order_relaxed;

constexpr int volumeBarLeft = 33, volumeBarWidth = 100, channelBarWidth = 44;
// Both labels start 6 pixels left of their bars: 27 for the left one, 33 + 100 - 44 - 6 = 83 for
// the right one, whose bar ends flush with the volume bar.
constexpr int leftLabel = volumeBarLeft - 6, rightLabel = volumeBarLeft + volumeBarWidth - channelBarWidth - 6;
constexpr int rightHalf = 82, rightValue = rightHalf + 22;
constexpr int volumeTop = 0, channelsTop = 9, mutesTop = 18, mailTop = 27, dateTop = 36;

}  // namespace

struct OtherPage::Scene {
    int32_t volume = 0, left = 0, right = 0;
    bool muted = false, micMuted = false;
    int32_t mail = 0;
    int32_t battery = 0;
    std::wstring date;
    // A value that changes the picture has to be a field here: left out, it would not make scenes
    // unequal and the old picture would stay.
    bool operator==(const Scene&) const = default;
};

OtherPage::OtherPage(Tiravo::App* app, SystemInfo* info) : Tiravo::MonoPage(pageName, app), info(info) {
    countChanges();
}

// Defined here because destroying the unique_ptr needs the complete Scene, which the header only
// declares.
OtherPage::~OtherPage() = default;

Tiravo::MonoLabels OtherPage::buttonLabels() const { return viewLabels(L""); }

bool OtherPage::update(bool, const Tiravo::MonoButtons&) { return true; }

void OtherPage::draw(const Tiravo::MonoButtons&) {
    if (drawChanged(shown, gather(), [this](const Scene& s) {
            render(s);
            picture.writeTo(surface.bitmap());
        }))
        surfaceChanged();
}

OtherPage::Scene OtherPage::gather() {
    const SystemStats& stats = info->stats;
    Scene s;
    s.volume = stats.volumeMaster.load(relaxed);
    s.left = stats.volumeLeft.load(relaxed);
    s.right = stats.volumeRight.load(relaxed);
    s.muted = stats.muted.load(relaxed);
    s.micMuted = stats.micMuted.load(relaxed);
    s.mail = stats.unreadMail;
    s.battery = stats.controllerBattery;
    const bool local = info->getPreferences().localDate;
    s.date = dateLine.get(local, [&] {
        // An unreadable clock gives an empty date, which leaves the bottom row blank.
        std::tm now{};
        return info->readLocalTime(now) ? date(now, local) : std::wstring();
    });
    return s;
}

const std::wstring& OtherPage::date(const std::tm& now, bool local) {
    FittedDate& d = fitted;
    // The cached month starts at -1, which no tm_mon of 0 to 11 equals, so the first call makes
    // the text.
    if (d.year != now.tm_year || d.month != now.tm_mon || d.day != now.tm_mday || d.local != local)
        d = FittedDate{now.tm_year, now.tm_mon, now.tm_mday, local, fittedDate(now, local, width)};
    return d.text;
}

void OtherPage::render(const Scene& s) {
    Raster& r = picture;
    r.clear();
    // 1. The volume and its two channels.
    r.text(0, volumeTop, L"Volume");
    r.bar(volumeBarLeft, volumeTop, volumeBarWidth, 7, s.volume);
    r.text(width, volumeTop, std::to_wstring(s.volume) + L"%", Align::Right);
    r.text(leftLabel, channelsTop, L"L");
    r.bar(volumeBarLeft, channelsTop + 1, channelBarWidth, 5, s.left);
    r.text(rightLabel, channelsTop, L"R");
    r.bar(volumeBarLeft + volumeBarWidth - channelBarWidth, channelsTop + 1, channelBarWidth, 5, s.right);
    // 2. The mutes.
    r.text(0, mutesTop, L"Sound");
    r.text(volumeBarLeft, mutesTop, s.muted ? L"Muted" : L"On");
    r.text(rightHalf, mutesTop, L"Mic");
    r.text(rightValue, mutesTop, s.micMuted ? L"Muted" : L"On");
    // 3. Mail and the controller (nothing when there is none).
    r.text(0, mailTop, L"Mail");
    // The count has 82 - 33 - 3 = 46 pixels before the Pad caption; a longer text ends in an
    // ellipsis.
    r.text(volumeBarLeft, mailTop, fitText(mailText(s.mail), rightHalf - volumeBarLeft - 3));
    if (const std::wstring battery = batteryText(s.battery); !battery.empty()) {
        r.text(rightHalf, mailTop, L"Pad");
        // An empty battery is the one to act on.
        r.figure(rightValue, mailTop, battery, Align::Left, s.battery == BatteryEmpty);
    }
    // 4. The date.
    r.text(width / 2, dateTop, s.date, Align::Centre);
}

}  // namespace mono
