#include "SystemInfo.h"

#include "AudioPolicy.h"
#include "Clock.h"
#include "ClockText.h"
#include "Controller.h"
#include "CoreTemp.h"
#include "CpuUsage.h"
#include "FigureSampler.h"
#include "GpuChoice.h"
#include "Memory.h"
#include "Probe.h"
#include "SensorGpu.h"
#include "SensorSources.h"
#include "SysException.h"
#include "UnreadMail.h"

namespace {

// PKEY_Device_FriendlyName, defined here rather than taken from a GUID library.
constexpr PROPERTYKEY friendlyNameKey = {
    {0xA45C254E, 0xDF1C, 0x4EFD, {0x80, 0x20, 0x67, 0xD1, 0x46, 0xA8, 0x50, 0xE0}}, 14};

constexpr int64_t updateIntervalMs = 300;
constexpr const wchar_t* errorTitle = L"System Info Error";

int32_t truncatedPercent(float level) { return static_cast<int32_t>(level * 100.0f); }
int32_t roundedPercent(float level) { return static_cast<int32_t>(level * 100.0f + 0.5f); }

// Text the system allocated with CoTaskMemAlloc.
void coTaskMemFree(wchar_t* text) { CoTaskMemFree(text); }
using CoTaskText = Tiravo::UniqueResource<Tiravo::NullIsEmpty<wchar_t*, coTaskMemFree>>;

class PropertyValue {
public:
    PropertyValue() { PropVariantInit(&value); }
    ~PropertyValue() { PropVariantClear(&value); }
    PropertyValue(const PropertyValue&) = delete;
    PropertyValue& operator=(const PropertyValue&) = delete;
    PROPVARIANT value;
};

}  // namespace

SystemInfo::SystemInfo() : SystemInfo(std::make_unique<SourceChoice>(standardSources())) {}

SystemInfo::SystemInfo(std::unique_ptr<SourceChoice> choice) : RateUpdater(updateIntervalMs), sources(std::move(choice)) {
    if (FAILED(CoCreateGuid(&eventContext))) throw Tiravo::SysException(L"Could not create Guid", errorTitle);
    if (FAILED(CoCreateInstance(mmDeviceEnumeratorClass, nullptr, CLSCTX_ALL, __uuidof(IMMDeviceEnumerator),
                                deviceEnumerator.putVoid())) ||
        !deviceEnumerator)
        throw Tiravo::SysException(L"Could not create Audio Device Enumerator", errorTitle);
    registerVolumeCallbacks();
    cpuUsage = std::make_unique<CpuUsage>();
    figureSampler = std::make_unique<FigureSampler>();
    xinput = std::make_unique<XInputLibrary>();
    gpu = std::make_unique<GpuChoice>();
    sensorGpu = std::make_unique<SensorGpu>();
    sources->configure(preferences.webServer);
    showCard();
}

void SystemInfo::showCard() {
    stats.hasGpu = gpu->hasReader();
    stats.gpuName = gpu->name();
    // No figure of the card before stays beside the next one's name.
    stats.gpu = {};
}

SystemInfo::~SystemInfo() {
    unregisterVolumeCallbacks();
    deviceEnumerator.reset();
    gpu.reset();
    sensorGpu.reset();
    sources.reset();
    figureSampler.reset();
    cpuUsage.reset();
}

void SystemInfo::setPreferences(const Preferences& chosen) {
    bool otherCard = chosen.gpuCard != preferences.gpuCard;
    // The pages compare what they show with what they would show now, so
    // they draw again at once; a new cycle here would add a history sample.
    preferences = chosen;
    if (otherCard) {
        // A sensor program's card is not the vendor readers' to find.
        gpu->choose(isSensorCardIdentity(preferences.gpuCard) ? std::wstring() : preferences.gpuCard);
        gpu->takeChange();
        showCard();
        // Another card's figures: the page draws them as a cycle's.
        updated = true;
    }
    sources->configure(preferences.webServer);
    std::wstring hint = SourceChoice::startHint(preferences.sensorSource);
    if (hint != stats.sensorHint) {
        stats.sensorHint = hint;
        // Another hint while no source runs: drawn at once.
        updated = true;
    }
}

void SystemInfo::showCard(const std::wstring& name, const GpuStats& figures) {
    stats.hasGpu = true;
    stats.gpuName = name;
    stats.gpu = figures;
}

// The chosen card of the sensor program while it reports it; else the vendor
// readers' card, with the program's figures of that same card for those the
// library does not give; else, with no vendor card, the program's own pick.
void SystemInfo::readCard() {
    GpuStats vendor = gpu->read();
    gpu->takeChange();
    const ProcessorSource* source = sources->inUse();
    const SensorSet* readings = source ? source->readings() : nullptr;
    bool sensorChosen = isSensorCardIdentity(preferences.gpuCard);
    // Only a vendor card to fill or a chosen card to find needs every card's figures.
    std::vector<SensorCard> cards =
        readings && (gpu->hasReader() || sensorChosen) ? ::sensorCards(*readings) : std::vector<SensorCard>{};
    const SensorCard* same = gpu->hasReader() ? sameCard(cards, gpu->name(), gpu->place()) : nullptr;
    const SensorCard* chosen = sensorChosen ? findSensorCard(cards, preferences.gpuCard) : nullptr;
    if (chosen && chosen != same) {
        showCard(chosen->figures.name, chosen->figures.stats);
    } else if (gpu->hasReader()) {
        showCard(gpu->name(), same ? mergedFigures(vendor, same->figures.stats) : vendor);
    } else {
        sensorGpu->use(readings);
        if (sensorGpu->init()) {
            showCard(sensorGpu->getName(), sensorGpu->getStats());
        } else {
            stats.hasGpu = false;
            stats.gpuName.clear();
            stats.gpu = {};
        }
    }
}

std::vector<SensorCard> SystemInfo::sensorCards() const {
    const ProcessorSource* source = sources->inUse();
    const SensorSet* readings = source ? source->readings() : nullptr;
    return readings ? ::sensorCards(*readings) : std::vector<SensorCard>{};
}

void SystemInfo::onUpdate() {
    using Tiravo::Part;
    using Tiravo::ProbeScope;
    {
        ProbeScope part(Part::Sensors);
        sources->cycle(preferences.sensorSource, stats);
    }
    {
        ProbeScope part(Part::CpuLoad);
        stats.cpuLoad = cpuUsage->getUsage();
    }
    {
        ProbeScope part(Part::Card);
        readCard();
    }

    // The registry walk is the dearest step; every eleventh cycle is enough.
    if (mailCounter >= mailPollEvery) {
        ProbeScope part(Part::Mail);
        stats.unreadMail = readUnreadMail();
        mailCounter = 0;
    } else {
        ++mailCounter;
    }

    {
        ProbeScope part(Part::Memory);
        stats.ramUsage = readMemoryUsage();
    }
    {
        ProbeScope part(Part::Controller);
        stats.controllerBattery = xinput->readBattery();
    }
    {
        ProbeScope part(Part::MoreFigures);
        // Once a second of these cycles.
        figureSampler->cycle(stats.more);
    }
    updated = true;
}

bool SystemInfo::readLocalTime(std::tm& time) {
    __time64_t now = Tiravo::clock().wallSeconds();
    if (_localtime64_s(&localTime, &now) != 0 || !isCalendarTime(localTime)) return false;
    time = localTime;
    return true;
}

std::wstring SystemInfo::clockText() {
    std::tm now{};
    return readLocalTime(now) ? formatClockText(now) : std::wstring();
}

bool SystemInfo::bind(EDataFlow flow, Endpoint& endpoint) {
    if (FAILED(deviceEnumerator->GetDefaultAudioEndpoint(flow, eConsole, endpoint.device.put())) ||
        !endpoint.device) {
        endpoint.device.reset();
        return false;
    }
    if (FAILED(endpoint.device->Activate(__uuidof(IAudioEndpointVolume), CLSCTX_ALL, nullptr,
                                         endpoint.volumeRef.putVoid())) ||
        !endpoint.volumeRef) {
        endpoint.volumeRef.reset();
        endpoint.device.reset();
        return false;
    }
    // Published before registering, so the first notification already matches.
    endpoint.volume.store(endpoint.volumeRef.get(), std::memory_order_relaxed);
    *endpoint.callback.put() = new AudioDeviceCallback(this, endpoint.volumeRef.get());
    if (FAILED(endpoint.volumeRef->RegisterControlChangeNotify(endpoint.callback.get()))) {
        endpoint.callback->detach();
        endpoint.callback.reset();
    }
    return true;
}

void SystemInfo::registerVolumeCallbacks() {
    bool haveRender = bind(eRender, render);
    bool haveCapture = bind(eCapture, capture);

    // Read once here, truncated; notifications round (onVolumeNotify).
    if (haveRender) {
        IAudioEndpointVolume* volume = render.volumeRef.get();
        float left = 0.0f, right = 0.0f, master = 0.0f;
        BOOL mute = FALSE;
        if (FAILED(volume->GetChannelVolumeLevelScalar(0, &left))) left = 0.0f;
        if (FAILED(volume->GetChannelVolumeLevelScalar(1, &right))) right = 0.0f;  // one channel only
        if (FAILED(volume->GetMasterVolumeLevelScalar(&master))) master = 0.0f;
        if (FAILED(volume->GetMute(&mute))) mute = FALSE;
        stats.volumeLeft.store(truncatedPercent(left), std::memory_order_relaxed);
        stats.volumeRight.store(truncatedPercent(right), std::memory_order_relaxed);
        stats.volumeMaster.store(truncatedPercent(master), std::memory_order_relaxed);
        stats.muted.store(mute == 1, std::memory_order_relaxed);
    }
    if (haveCapture) {
        BOOL mute = FALSE;
        if (FAILED(capture.volumeRef->GetMute(&mute))) mute = FALSE;
        stats.micMuted.store(mute == 1, std::memory_order_relaxed);
    }
}

void SystemInfo::Endpoint::release() {
    if (callback && volumeRef) volumeRef->UnregisterControlChangeNotify(callback.get());
    if (callback) callback->detach();
    volume.store(nullptr, std::memory_order_relaxed);
    volumeRef.reset();
    device.reset();
    callback.reset();
}

void SystemInfo::unregisterVolumeCallbacks() {
    render.release();
    capture.release();
}

HRESULT SystemInfo::onVolumeNotify(IAudioEndpointVolume* source, const AUDIO_VOLUME_NOTIFICATION_DATA* data) {
    if (IsEqualGUID(data->guidEventContext, eventContext)) return S_OK;
    if (source && source == render.volume.load(std::memory_order_relaxed)) {
        stats.volumeLeft.store(roundedPercent(data->afChannelVolumes[0]), std::memory_order_relaxed);
        stats.volumeRight.store(data->nChannels >= 2 ? roundedPercent(data->afChannelVolumes[1]) : 0,
                                std::memory_order_relaxed);
        stats.volumeMaster.store(roundedPercent(data->fMasterVolume), std::memory_order_relaxed);
        stats.muted.store(data->bMuted != 0, std::memory_order_relaxed);
    }
    if (source && source == capture.volume.load(std::memory_order_relaxed))
        stats.micMuted.store(data->bMuted != 0, std::memory_order_relaxed);
    return S_OK;
}

void SystemInfo::listOutputDevices(std::vector<AudioEndpointEntry>& list, int& defaultIndex) {
    list.clear();
    Tiravo::ComPtr<IMMDeviceCollection> devices;
    if (FAILED(deviceEnumerator->EnumAudioEndpoints(eRender, DEVICE_STATE_ACTIVE, devices.put())) || !devices)
        return;
    UINT count = 0;
    if (FAILED(devices->GetCount(&count))) return;

    std::wstring defaultId;
    Tiravo::ComPtr<IMMDevice> defaultDevice;
    if (SUCCEEDED(deviceEnumerator->GetDefaultAudioEndpoint(eRender, eConsole, defaultDevice.put())) &&
        defaultDevice) {
        CoTaskText id;
        if (SUCCEEDED(defaultDevice->GetId(id.put())) && id) defaultId = id.get();
    }

    for (UINT i = 0; i < count; ++i) {
        Tiravo::ComPtr<IMMDevice> device;
        if (FAILED(devices->Item(i, device.put())) || !device) continue;
        AudioEndpointEntry entry;
        CoTaskText id;
        if (SUCCEEDED(device->GetId(id.put())) && id) entry.id = id.get();
        // Counted among the listed rows: an endpoint left out above moves the rest up.
        if (!defaultId.empty() && entry.id == defaultId) defaultIndex = static_cast<int>(list.size());

        Tiravo::ComPtr<IPropertyStore> properties;
        if (SUCCEEDED(device->OpenPropertyStore(STGM_READ, properties.put())) && properties) {
            PropertyValue name;
            if (SUCCEEDED(properties->GetValue(friendlyNameKey, &name.value)) &&
                name.value.vt == VT_LPWSTR && name.value.pwszVal)
                entry.name = name.value.pwszVal;
        }
        list.push_back(std::move(entry));
    }
}

void SystemInfo::setDefaultOutputDevice(const std::wstring& id) {
    Tiravo::ComPtr<IPolicyConfig> policy;
    if (SUCCEEDED(CoCreateInstance(policyConfigClass, nullptr, CLSCTX_ALL, policyConfigInterface,
                                   policy.putVoid())) &&
        policy)
        policy->SetDefaultEndpoint(id.c_str(), eConsole);
    policy.reset();
    unregisterVolumeCallbacks();
    registerVolumeCallbacks();
}

void SystemInfo::setChannelVolume(int channel, int percent) {
    if (!render.volumeRef) return;
    if (percent < 0) percent = 0;
    if (percent > 100) percent = 100;
    render.volumeRef->SetChannelVolumeLevelScalar(static_cast<UINT>(channel), static_cast<float>(percent) * 0.01f,
                                                  nullptr);
}

void SystemInfo::watchPage(bool shown) {
    // One page per LCD may show the figures; the readings follow while any does.
    if (shown)
        ++pageWatchers;
    else if (pageWatchers > 0)
        --pageWatchers;
    figureSampler->watchPage(pageWatchers > 0, stats.more);
}

void SystemInfo::toggleMicMute() {
    if (!capture.volumeRef) return;
    capture.volumeRef->SetMute(stats.micMuted.load(std::memory_order_relaxed) ? FALSE : TRUE, nullptr);
}
