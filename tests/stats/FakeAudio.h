#pragma once
// An audio system of the test's own at the Core Audio boundary: a device
// enumerator and a policy-configuration object registered in-process under
// the system's class ids, so the unchanged collector creates them. Volume
// notifications are delivered from another thread, as the audio service does.

#include "AudioPolicy.h"
#include "ScopedWin.h"

#include <windows.h>

#include <endpointvolume.h>
#include <mmdeviceapi.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace fakeaudio {

template <typename T, typename... Args>
Tiravo::ComPtr<T> make(Args&&... args) {
    Tiravo::ComPtr<T> object;
    *object.put() = new T(std::forward<Args>(args)...);
    return object;
}

template <typename Interface>
const GUID& interfaceIdOf() {
    return __uuidof(Interface);
}
template <>
inline const GUID& interfaceIdOf<IPolicyConfig>() {
    return policyConfigInterface;
}

// IUnknown for one interface, counting references so tests can see leaks.
template <typename Interface>
class Unknown : public Interface {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (IsEqualIID(iid, __uuidof(IUnknown)) || IsEqualIID(iid, interfaceIdOf<Interface>())) {
            AddRef();
            *object = static_cast<Interface*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override {
        ULONG n = --refs_;
        if (n == 0) delete this;
        return n;
    }
    ULONG refs() const { return refs_; }

protected:
    virtual ~Unknown() = default;

private:
    std::atomic<ULONG> refs_{1};
};

// Volume control of one endpoint; keeps every callback it was given.
class EndpointVolume : public Unknown<IAudioEndpointVolume> {
public:
    EndpointVolume(std::vector<float> channels, float master, bool muted);

    // A change made by another program, notified with this event context.
    void changeElsewhere(std::vector<float> channels, float master, bool muted, const GUID& context = GUID_NULL);
    // Calls every registered callback once with this record, on this thread.
    void deliver(const std::vector<float>& channels, float master, bool muted, const GUID& context);
    // The callbacks registered now, each with a reference for the caller.
    std::vector<Tiravo::ComPtr<IAudioEndpointVolumeCallback>> registeredCallbacks();
    // Callbacks the collector unregistered; we still hold one reference each.
    std::vector<IAudioEndpointVolumeCallback*> dropped;

    std::vector<float> channels;
    float master;
    bool muted;
    int setCalls = 0;
    bool notifyOnSet = true;  // false: a set call changes the state but notifies nobody
    bool registerFails = false;  // RegisterControlChangeNotify answers E_FAIL
    // Callbacks offered while registerFails, each with a reference for the test.
    std::vector<IAudioEndpointVolumeCallback*> refused;
    bool volumeCallsFail = false;  // every level and mute call answers E_FAIL
    std::function<void()> onRegistered;  // runs after each successful registration

    HRESULT STDMETHODCALLTYPE RegisterControlChangeNotify(IAudioEndpointVolumeCallback* callback) override;
    HRESULT STDMETHODCALLTYPE UnregisterControlChangeNotify(IAudioEndpointVolumeCallback* callback) override;
    HRESULT STDMETHODCALLTYPE GetChannelCount(UINT* count) override;
    HRESULT STDMETHODCALLTYPE SetMasterVolumeLevel(FLOAT, LPCGUID) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetMasterVolumeLevelScalar(FLOAT level, LPCGUID context) override;
    HRESULT STDMETHODCALLTYPE GetMasterVolumeLevel(FLOAT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMasterVolumeLevelScalar(FLOAT* level) override;
    HRESULT STDMETHODCALLTYPE SetChannelVolumeLevel(UINT, FLOAT, LPCGUID) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetChannelVolumeLevelScalar(UINT channel, FLOAT level, LPCGUID context) override;
    HRESULT STDMETHODCALLTYPE GetChannelVolumeLevel(UINT, FLOAT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetChannelVolumeLevelScalar(UINT channel, FLOAT* level) override;
    HRESULT STDMETHODCALLTYPE SetMute(WINBOOL mute, LPCGUID context) override;
    HRESULT STDMETHODCALLTYPE GetMute(WINBOOL* mute) override;
    HRESULT STDMETHODCALLTYPE GetVolumeStepInfo(UINT*, UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE VolumeStepUp(LPCGUID) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE VolumeStepDown(LPCGUID) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryHardwareSupport(DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetVolumeRange(FLOAT*, FLOAT*, FLOAT*) override { return E_NOTIMPL; }

private:
    ~EndpointVolume() override;
    // Delivers the present state from a second thread and waits for it.
    void notifyFromServiceThread(LPCGUID context);

    std::mutex lock;
    std::vector<IAudioEndpointVolumeCallback*> registered;
};

class Device : public Unknown<IMMDevice> {
public:
    Device(std::wstring id, std::optional<std::wstring> name, Tiravo::ComPtr<EndpointVolume> volume)
        : id(std::move(id)), name(std::move(name)), volume(std::move(volume)) {}

    std::wstring id;
    std::optional<std::wstring> name;  // nullopt: the property cannot be read
    Tiravo::ComPtr<EndpointVolume> volume;
    bool activateFails = false;
    bool unfetchable = false;  // the collection's Item fails for it

    HRESULT STDMETHODCALLTYPE Activate(REFIID iid, DWORD context, PROPVARIANT* parameters, void** object) override;
    HRESULT STDMETHODCALLTYPE OpenPropertyStore(DWORD access, IPropertyStore** store) override;
    HRESULT STDMETHODCALLTYPE GetId(LPWSTR* id) override;
    HRESULT STDMETHODCALLTYPE GetState(DWORD* state) override;
};

class Enumerator : public Unknown<IMMDeviceEnumerator> {
public:
    std::vector<Tiravo::ComPtr<Device>> outputs;  // the active render devices, in the system's order
    int defaultOutput = -1;                       // index into outputs, -1 none
    Tiravo::ComPtr<Device> microphone;            // default capture device, or none

    HRESULT STDMETHODCALLTYPE EnumAudioEndpoints(EDataFlow flow, DWORD stateMask,
                                                 IMMDeviceCollection** devices) override;
    HRESULT STDMETHODCALLTYPE GetDefaultAudioEndpoint(EDataFlow flow, ERole role, IMMDevice** device) override;
    HRESULT STDMETHODCALLTYPE GetDevice(LPCWSTR, IMMDevice**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RegisterEndpointNotificationCallback(IMMNotificationClient*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE UnregisterEndpointNotificationCallback(IMMNotificationClient*) override {
        return E_NOTIMPL;
    }
};

class PolicyConfig : public Unknown<IPolicyConfig> {
public:
    explicit PolicyConfig(Enumerator* system) : system(system) {}

    std::vector<std::pair<std::wstring, ERole>> defaultsSet;

    HRESULT STDMETHODCALLTYPE GetMixFormat(PCWSTR, void*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDeviceFormat(PCWSTR, INT, void*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetDeviceFormat(PCWSTR, void*, void*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetProcessingPeriod(PCWSTR, INT, void*, void*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetProcessingPeriod(PCWSTR, void*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetShareMode(PCWSTR, void*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetShareMode(PCWSTR, void*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetPropertyValue(PCWSTR, const void*, void*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetPropertyValue(PCWSTR, const void*, void*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetDefaultEndpoint(PCWSTR id, ERole role) override;
    HRESULT STDMETHODCALLTYPE SetEndpointVisibility(PCWSTR, INT) override { return E_NOTIMPL; }

private:
    Enumerator* system;  // lives as long as the audio system
};

// Registers a class object in this process for as long as it lives.
class ClassRegistration {
public:
    ClassRegistration(const GUID& classId, std::function<HRESULT(REFIID, void**)> create);
    ~ClassRegistration();
    ClassRegistration(const ClassRegistration&) = delete;
    ClassRegistration& operator=(const ClassRegistration&) = delete;

private:
    DWORD cookie = 0;
};

Tiravo::ComPtr<EndpointVolume> volume(std::vector<float> channels, float master = 0.5f, bool muted = false);
Tiravo::ComPtr<Device> device(const std::wstring& id, const std::wstring& name, Tiravo::ComPtr<EndpointVolume> v);

// The audio system a test sets up; the collector finds it through COM.
class AudioSystem {
public:
    AudioSystem();
    Tiravo::ComPtr<Enumerator> enumerator = make<Enumerator>();
    Tiravo::ComPtr<PolicyConfig> policy = make<PolicyConfig>(enumerator.get());
    bool enumeratorFails = false;
    bool policyMissing = false;

    Device& addOutput(const std::wstring& id, std::vector<float> channels, float master = 0.5f, bool muted = false);
    Device& addMicrophone(bool muted);

private:
    ClassRegistration enumeratorClass;
    ClassRegistration policyClass;
};

}  // namespace fakeaudio
