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
    // collector any more.
    void detach() { owner.store(nullptr, std::memory_order_release); }

private:
    ~AudioDeviceCallback() = default;

    std::atomic<SystemInfo*> owner;
    IAudioEndpointVolume* endpointVolume;  // only compared, no reference held
    std::atomic<ULONG> refCount{1};
};
