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
    AcquireSRWLockShared(&ownerLock);
    HRESULT result = owner ? owner->onVolumeNotify(endpointVolume, data) : S_OK;
    ReleaseSRWLockShared(&ownerLock);
    return result;
}

void AudioDeviceCallback::detach() {
    AcquireSRWLockExclusive(&ownerLock);
    owner = nullptr;
    ReleaseSRWLockExclusive(&ownerLock);
}
