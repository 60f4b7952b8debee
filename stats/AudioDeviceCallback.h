#pragma once

#include <windows.h>

#include <endpointvolume.h>

#include <atomic>

class SystemInfo;

// Receives the volume and mute changes of one endpoint volume control and
// hands them to the collector. Called by the audio service on its own thread.
class AudioDeviceCallback final : public IAudioEndpointVolumeCallback {
public:
    // Starts with one reference, the collector's.
    AudioDeviceCallback(SystemInfo* owner, IAudioEndpointVolume* endpointVolume);
    AudioDeviceCallback(const AudioDeviceCallback&) = delete;
    AudioDeviceCallback& operator=(const AudioDeviceCallback&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE OnNotify(AUDIO_VOLUME_NOTIFICATION_DATA* data) override;

    // Called when the collector unregisters: the audio service may hold its
    // reference (and deliver) a little longer, but nothing reaches the
    // collector any more. Waits for a notification already inside the
    // collector, so the collector may be destroyed once this returns.
    void detach();

private:
    ~AudioDeviceCallback() = default;

    // Shared by every notification while it uses the owner, exclusive while
    // detaching. A slim lock holds no kernel object, however many callbacks
    // the audio service keeps alive.
    SRWLOCK ownerLock = SRWLOCK_INIT;
    SystemInfo* owner;
    IAudioEndpointVolume* endpointVolume;  // only compared, no reference held
    std::atomic<ULONG> refCount{1};
};
