#include "Pendravine.h"

#include "AudioDevicePage.h"
#include "GpuReaders.h"
#include "MainPage.h"
#include "MonoFiguresPage.h"
#include "MonoLabels.h"
#include "MonoMenuPages.h"
#include "MonoOtherPage.h"
#include "MonoStatsPage.h"
#include "MoreFiguresPage.h"
#include "OptionsPage.h"
#include "PreferencesStore.h"
#include "SettingsDialog.h"
#include "SystemInfo.h"

namespace {

constexpr int iconId = 300;
constexpr int64_t frameIntervalMs = 66;

}  // namespace

Pendravine::Pendravine(HINSTANCE instance)
    : Tiravo::App(instance, L"Pendravine", MAKEINTRESOURCEW(iconId), frameIntervalMs) {
    systemInfo = std::make_unique<SystemInfo>();
    systemInfo->setPreferences(readPreferences());

    // Owned here until registered, so a throw on the way frees them.
    auto audioDevices = std::make_unique<AudioDevicePage>(this, systemInfo.get());
    auto main = std::make_unique<MainPage>(this, systemInfo.get(), audioDevices.get());
    setMainPage(main.release());
    addPage(audioDevices.release(), false);
    addPage(new OptionsPage(this), false);
    // Behind the menus in the list, so their order stays as it was.
    addPage(new MoreFiguresPage(this, systemInfo.get()), false);

    // The mono LCD's: its view pages in the order its buttons walk them,
    // then its menus, the options first (the one its menu button opens).
    addMonoPage(new mono::StatsPage(this, systemInfo.get()));
    addMonoPage(new mono::FiguresPage(this, systemInfo.get()));
    addMonoPage(new mono::OtherPage(this, systemInfo.get()));
    addMonoPage(new mono::OptionsMenu(this));
    addMonoPage(new mono::AudioDeviceMenu(this, systemInfo.get()));
    setMonoLabelPainter(mono::paintButtonLabels);
}

Pendravine::~Pendravine() {
    // Before the base destroys the pages: they must not outlive their figures.
    systemInfo.reset();
}

void Pendravine::onDisplaysBack() { systemInfo->restart(); }

void Pendravine::onMenuCommand(int32_t id) {
    if (id == Tiravo::CommandAbout) {
        std::wstring caption = L"About " + getName();
        MessageBoxW(getWindow(),
                    L"Pendravine, a statistics display for the G19 keyboard's LCD.\n\n"
                    L"Pendravine shows stats about your CPU, GPU, audio, email count and time! Run Core Temp in the "
                    L"background if you want CPU temps (make it start on boot).",
                    caption.c_str(), MB_OK | MB_ICONINFORMATION);
    } else if (id == Tiravo::CommandSettings) {
        // Listed afresh at every opening, so a card put in since shows.
        std::vector<CardName> vendorCards;
        for (GpuCard& card : listGpuCards()) vendorCards.push_back({std::move(card.identity), std::move(card.name)});
        SettingsDialog::Input input{cardChoices(vendorCards, systemInfo->sensorCards())};
        DialogBoxParamW(getInstance(), MAKEINTRESOURCEW(SettingsDialog::resourceId), nullptr, settingsDialogProc,
                        reinterpret_cast<LPARAM>(&input));
        // A save applies at once; after Cancel this reads what was there.
        systemInfo->setPreferences(readPreferences());
    }
}
