#include "AudioDeviceCallback.h"

#include "SystemInfo.h"

AudioDeviceCallback::AudioDeviceCallback(SystemInfo* owner, IAudioEndpointVolume* endpointVolume)
    : owner(owner), endpointVolume(endpointVolume) {}

HRESULT STDMETHODCALLTYPE AudioDeviceCallback::QueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    if (IsEqualIID(iid, __uuidof(IUnknown)) || IsEqualIID(iid, __uuidof(IAudioEndpointVolumeCallback))) {
        AddRef();
        *object = static_cast<IAudioEndpointVolumeCallback*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE AudioDeviceCallback::AddRef() { return ++refCount; }

ULONG STDMETHODCALLTYPE AudioDeviceCallback::Release() {
    ULONG count = --refCount;
    if (count == 0) delete this;
    return count;
}

HRESULT STDMETHODCALLTYPE AudioDeviceCallback::OnNotify(AUDIO_VOLUME_NOTIFICATION_DATA* data) {
    if (!data) return E_INVALIDARG;
    SystemInfo* target = owner.load(std::memory_order_acquire);
    if (!target) return S_OK;
    return target->onVolumeNotify(endpointVolume, data);
}
