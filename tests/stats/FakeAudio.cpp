#include "FakeAudio.h"

#include <cstddef>
#include <cstring>

namespace fakeaudio {

namespace {

// Runs work on a thread of its own and waits for it: a plain Win32 thread,
// which leaves nothing behind once joined (the threads library keeps an
// event now and then, which the soak counted).
template <typename Work>
DWORD WINAPI runWork(void* work) {
    (*static_cast<Work*>(work))();
    return 0;
}

template <typename Work>
void onServiceThread(Work work) {
    Tiravo::UniqueHandle thread(CreateThread(nullptr, 0, runWork<Work>, &work, 0, nullptr));
    if (!thread) return work();
    WaitForSingleObject(thread.get(), INFINITE);
}

wchar_t* coTaskCopy(const std::wstring& text) {
    auto* copy = static_cast<wchar_t*>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
    std::memcpy(copy, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    return copy;
}

class PropertyStore : public Unknown<IPropertyStore> {
public:
    explicit PropertyStore(std::optional<std::wstring> name) : name(std::move(name)) {}
    HRESULT STDMETHODCALLTYPE GetCount(DWORD* count) override {
        *count = name ? 1 : 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetAt(DWORD, PROPERTYKEY*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetValue(REFPROPERTYKEY key, PROPVARIANT* value) override {
        static const PROPERTYKEY friendlyName = {
            {0xA45C254E, 0xDF1C, 0x4EFD, {0x80, 0x20, 0x67, 0xD1, 0x46, 0xA8, 0x50, 0xE0}}, 14};
        PropVariantInit(value);
        if (!name || !IsEqualGUID(key.fmtid, friendlyName.fmtid) || key.pid != friendlyName.pid) return E_FAIL;
        value->vt = VT_LPWSTR;
        value->pwszVal = coTaskCopy(*name);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetValue(REFPROPERTYKEY, REFPROPVARIANT) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Commit() override { return E_NOTIMPL; }

private:
    std::optional<std::wstring> name;
};

class Collection : public Unknown<IMMDeviceCollection> {
public:
    explicit Collection(const std::vector<Tiravo::ComPtr<Device>>& devices) {
        for (const auto& d : devices) {
            d->AddRef();
            items.push_back(d.get());
        }
    }
    HRESULT STDMETHODCALLTYPE GetCount(UINT* count) override {
        *count = static_cast<UINT>(items.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Item(UINT index, IMMDevice** device) override {
        if (index >= items.size()) return E_INVALIDARG;
        if (items[index]->unfetchable) return E_OUTOFMEMORY;
        items[index]->AddRef();
        *device = items[index];
        return S_OK;
    }

private:
    ~Collection() override {
        for (auto* d : items) d->Release();
    }
    std::vector<Device*> items;
};

class ClassFactory : public Unknown<IClassFactory> {
public:
    explicit ClassFactory(std::function<HRESULT(REFIID, void**)> create) : create(std::move(create)) {}
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
        *object = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        return create(iid, object);
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

private:
    std::function<HRESULT(REFIID, void**)> create;
};

}  // namespace

EndpointVolume::EndpointVolume(std::vector<float> channels, float master, bool muted)
    : channels(std::move(channels)), master(master), muted(muted) {}

EndpointVolume::~EndpointVolume() {
    for (auto* c : registered) c->Release();
    for (auto* c : dropped) c->Release();
    for (auto* c : refused) c->Release();
}

void EndpointVolume::changeElsewhere(std::vector<float> newChannels, float newMaster, bool newMuted,
                                     const GUID& context) {
    channels = std::move(newChannels);
    master = newMaster;
    muted = newMuted;
    GUID copy = context;
    onServiceThread([&] { deliver(channels, master, muted, copy); });
}

void EndpointVolume::deliver(const std::vector<float>& levels, float level, bool mute, const GUID& context) {
    size_t count = levels.empty() ? 1 : levels.size();
    std::vector<unsigned char> buffer(offsetof(AUDIO_VOLUME_NOTIFICATION_DATA, afChannelVolumes) +
                                      count * sizeof(float));
    auto* data = reinterpret_cast<AUDIO_VOLUME_NOTIFICATION_DATA*>(buffer.data());
    data->guidEventContext = context;
    data->bMuted = mute ? TRUE : FALSE;
    data->fMasterVolume = level;
    data->nChannels = static_cast<UINT>(levels.size());
    for (size_t i = 0; i < levels.size(); ++i) data->afChannelVolumes[i] = levels[i];
    for (auto& callback : registeredCallbacks()) callback->OnNotify(data);
}

std::vector<Tiravo::ComPtr<IAudioEndpointVolumeCallback>> EndpointVolume::registeredCallbacks() {
    std::lock_guard<std::mutex> guard(lock);
    std::vector<Tiravo::ComPtr<IAudioEndpointVolumeCallback>> result;
    for (auto* c : registered) {
        c->AddRef();
        Tiravo::ComPtr<IAudioEndpointVolumeCallback> held;
        *held.put() = c;
        result.push_back(std::move(held));
    }
    return result;
}

void EndpointVolume::notifyFromServiceThread(LPCGUID context) {
    if (!notifyOnSet) return;
    GUID copy = context ? *context : GUID_NULL;
    onServiceThread([&] { deliver(channels, master, muted, copy); });
}

HRESULT STDMETHODCALLTYPE EndpointVolume::RegisterControlChangeNotify(IAudioEndpointVolumeCallback* callback) {
    if (!callback) return E_POINTER;
    callback->AddRef();
    if (registerFails) {
        refused.push_back(callback);
        return E_FAIL;
    }
    {
        std::lock_guard<std::mutex> guard(lock);
        registered.push_back(callback);
    }
    if (onRegistered) onRegistered();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE EndpointVolume::UnregisterControlChangeNotify(IAudioEndpointVolumeCallback* callback) {
    std::lock_guard<std::mutex> guard(lock);
    for (auto it = registered.begin(); it != registered.end(); ++it)
        if (*it == callback) {
            dropped.push_back(*it);
            registered.erase(it);
            return S_OK;
        }
    return E_INVALIDARG;
}

HRESULT STDMETHODCALLTYPE EndpointVolume::GetChannelCount(UINT* count) {
    *count = static_cast<UINT>(channels.size());
    return S_OK;
}

HRESULT STDMETHODCALLTYPE EndpointVolume::SetMasterVolumeLevelScalar(FLOAT level, LPCGUID context) {
    ++setCalls;
    if (volumeCallsFail) return E_FAIL;
    master = level;
    notifyFromServiceThread(context);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE EndpointVolume::GetMasterVolumeLevelScalar(FLOAT* level) {
    if (volumeCallsFail) return E_FAIL;
    *level = master;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE EndpointVolume::SetChannelVolumeLevelScalar(UINT channel, FLOAT level, LPCGUID context) {
    ++setCalls;
    if (volumeCallsFail) return E_FAIL;
    if (channel >= channels.size()) return E_INVALIDARG;
    channels[channel] = level;
    notifyFromServiceThread(context);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE EndpointVolume::GetChannelVolumeLevelScalar(UINT channel, FLOAT* level) {
    if (volumeCallsFail) return E_FAIL;
    if (channel >= channels.size()) return E_INVALIDARG;
    *level = channels[channel];
    return S_OK;
}

HRESULT STDMETHODCALLTYPE EndpointVolume::SetMute(WINBOOL mute, LPCGUID context) {
    ++setCalls;
    if (volumeCallsFail) return E_FAIL;
    muted = mute != FALSE;
    notifyFromServiceThread(context);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE EndpointVolume::GetMute(WINBOOL* mute) {
    if (volumeCallsFail) return E_FAIL;
    *mute = muted ? TRUE : FALSE;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE Device::Activate(REFIID iid, DWORD, PROPVARIANT*, void** object) {
    *object = nullptr;
    if (activateFails || !volume) return E_FAIL;
    return volume->QueryInterface(iid, object);
}

HRESULT STDMETHODCALLTYPE Device::OpenPropertyStore(DWORD, IPropertyStore** store) {
    *store = new PropertyStore(name);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE Device::GetId(LPWSTR* text) {
    *text = coTaskCopy(id);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE Device::GetState(DWORD* state) {
    *state = DEVICE_STATE_ACTIVE;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE Enumerator::EnumAudioEndpoints(EDataFlow flow, DWORD stateMask,
                                                         IMMDeviceCollection** devices) {
    *devices = nullptr;
    if (flow != eRender || stateMask != DEVICE_STATE_ACTIVE) return E_INVALIDARG;
    *devices = new Collection(outputs);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE Enumerator::GetDefaultAudioEndpoint(EDataFlow flow, ERole role, IMMDevice** device) {
    *device = nullptr;
    if (role != eConsole) return E_INVALIDARG;
    Device* found = nullptr;
    if (flow == eRender && defaultOutput >= 0 && defaultOutput < static_cast<int>(outputs.size()))
        found = outputs[static_cast<size_t>(defaultOutput)].get();
    if (flow == eCapture) found = microphone.get();
    if (!found) return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
    found->AddRef();
    *device = found;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE PolicyConfig::SetDefaultEndpoint(PCWSTR id, ERole role) {
    defaultsSet.emplace_back(id, role);
    for (size_t i = 0; i < system->outputs.size(); ++i)
        if (system->outputs[i]->id == id) system->defaultOutput = static_cast<int>(i);
    return S_OK;
}

ClassRegistration::ClassRegistration(const GUID& classId, std::function<HRESULT(REFIID, void**)> create) {
    auto factory = make<ClassFactory>(std::move(create));
    CoRegisterClassObject(classId, factory.get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
}

ClassRegistration::~ClassRegistration() {
    if (cookie) CoRevokeClassObject(cookie);
}

Tiravo::ComPtr<EndpointVolume> volume(std::vector<float> channels, float master, bool muted) {
    return make<EndpointVolume>(std::move(channels), master, muted);
}

Tiravo::ComPtr<Device> device(const std::wstring& id, const std::wstring& name, Tiravo::ComPtr<EndpointVolume> v) {
    return make<Device>(id, name, std::move(v));
}

AudioSystem::AudioSystem()
    : enumeratorClass(mmDeviceEnumeratorClass,
                      [this](REFIID iid, void** object) {
                          if (enumeratorFails) return E_FAIL;
                          return enumerator->QueryInterface(iid, object);
                      }),
      policyClass(policyConfigClass, [this](REFIID iid, void** object) {
          if (policyMissing) return REGDB_E_CLASSNOTREG;
          return policy->QueryInterface(iid, object);
      }) {}

Device& AudioSystem::addOutput(const std::wstring& id, std::vector<float> channels, float master, bool muted) {
    enumerator->outputs.push_back(device(id, L"Speakers " + id, volume(std::move(channels), master, muted)));
    return *enumerator->outputs.back().get();
}

Device& AudioSystem::addMicrophone(bool muted) {
    enumerator->microphone = device(L"{mic}", L"Microphone", volume({0.8f}, 0.8f, muted));
    return *enumerator->microphone.get();
}

}  // namespace fakeaudio
