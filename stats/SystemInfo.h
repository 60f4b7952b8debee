#pragma once

#include "AudioDeviceCallback.h"
#include "CardIdentity.h"
#include "Preferences.h"
#include "RateUpdater.h"
#include "ScopedWin.h"
#include "SensorCards.h"
#include "SystemStats.h"

#include <windows.h>

#include <endpointvolume.h>
#include <mmdeviceapi.h>

#include <atomic>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CpuUsage;
class FigureSampler;
class GpuChoice;
class SensorGpu;
class SourceChoice;
class XInputLibrary;

// Gathers every figure the pages show into stats, every 300 ms when ticked.
// Everything runs on the frame loop's thread except the volume notifications.
class SystemInfo : public Tiravo::RateUpdater {
public:
    // Throws Tiravo::SysException when no GUID or no audio device enumerator
    // can be created. COM must be initialised on this thread.
    SystemInfo();
    // With the processor sources given (tests); the default is standardSources().
    explicit SystemInfo(std::unique_ptr<SourceChoice> sources);
    ~SystemInfo() override;
    SystemInfo(const SystemInfo&) = delete;
    SystemInfo& operator=(const SystemInfo&) = delete;

    // One collection cycle; tick runs it every 300 ms.
    void onUpdate() override;

    // "17 March 2024   3:07:09  PM", from the present local time; empty when
    // the local time cannot be had.
    std::wstring clockText();
    // The present local time; false when it cannot be had.
    bool readLocalTime(std::tm& time);

    // The active output devices in the system's order, and the position of
    // the default one (left as it was when none of them is the default).
    void listOutputDevices(std::vector<AudioEndpointEntry>& list, int& defaultIndex);
    // Makes the endpoint the default output for the console role and binds
    // the figures to the new default devices.
    void setDefaultOutputDevice(const std::wstring& id);
    // Percent is clamped to 0..100; the figures follow with the notification.
    void setChannelVolume(int channel, int percent);
    void toggleMicMute();

    // Whether a More figures page is shown: its process list is read only
    // then, its network and disks every second only then. Each LCD's page
    // says so for itself: the figures are watched while any page shows them.
    void watchPage(bool shown);

    // The user's choices, taken at once: the pages read them at their next
    // frame, the readers at the next cycle; another card is read at once.
    void setPreferences(const Preferences& chosen);
    const Preferences& getPreferences() const { return preferences; }

    // The cards of the sensor program in use, as Settings lists them beside
    // the vendor libraries' cards; none while no such program runs.
    std::vector<SensorCard> sensorCards() const;

    void registerVolumeCallbacks();
    void unregisterVolumeCallbacks();
    // From the callbacks, on the audio service's thread.
    HRESULT onVolumeNotify(IAudioEndpointVolume* source, const AUDIO_VOLUME_NOTIFICATION_DATA* data);

    // Notifications carrying this context are ignored.
    const GUID& getEventContext() const { return eventContext; }

    SystemStats stats;
    bool updated = false;  // set by every cycle, cleared by the main page's draw

private:
    // One bound default device. Its callback is unregistered and detached on
    // every path out, a constructor that throws included.
    struct Endpoint {
        Endpoint() = default;
        ~Endpoint() { release(); }
        Endpoint(const Endpoint&) = delete;
        Endpoint& operator=(const Endpoint&) = delete;
        void release();

        Tiravo::ComPtr<IMMDevice> device;
        Tiravo::ComPtr<IAudioEndpointVolume> volumeRef;  // the collector's reference
        // The same control, for the notification thread to compare against.
        std::atomic<IAudioEndpointVolume*> volume{nullptr};
        Tiravo::ComPtr<AudioDeviceCallback> callback;  // null unless registered
    };
    bool bind(EDataFlow flow, Endpoint& endpoint);
    // hasGpu and gpuName after the card read changed.
    void showCard();
    void readCard();
    void showCard(const std::wstring& name, const GpuStats& figures);

    Preferences preferences;
    GUID eventContext{};
    Tiravo::ComPtr<IMMDeviceEnumerator> deviceEnumerator;
    Endpoint render;
    Endpoint capture;
    std::unique_ptr<CpuUsage> cpuUsage;
    std::unique_ptr<FigureSampler> figureSampler;
    std::unique_ptr<GpuChoice> gpu;
    std::unique_ptr<SourceChoice> sources;
    std::unique_ptr<SensorGpu> sensorGpu;  // the card when no vendor library reads one
    std::unique_ptr<XInputLibrary> xinput;
    std::tm localTime{};
    int32_t pageWatchers = 0;
    int32_t mailCounter = 0;
    int32_t mailPollEvery = 10;
};
