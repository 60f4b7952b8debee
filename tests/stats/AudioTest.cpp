#include "FailingAllocation.h"
#include "FakeAudio.h"

#include "SysException.h"
#include "SystemInfo.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <thread>

using fakeaudio::AudioSystem;
using fakeaudio::Device;

namespace {

struct Figures {
    int left, right, master;
    bool muted, micMuted;
    bool operator==(const Figures&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Figures& f) {
    return out << "{L" << f.left << " R" << f.right << " M" << f.master << (f.muted ? " muted" : "")
               << (f.micMuted ? " micMuted" : "") << "}";
}

class Audio : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        system = std::make_unique<AudioSystem>();
    }

    void TearDown() override {
        info.reset();
        expectNothingHeld();
        system.reset();
        CoUninitialize();
    }

    // Once the collector is gone: every callback it registered was
    // unregistered and ours is its last reference, and it holds no device
    // or volume control any more.
    void expectNothingHeld() {
        std::vector<Device*> devices;
        for (auto& d : system->enumerator->outputs) devices.push_back(d.get());
        if (system->enumerator->microphone) devices.push_back(system->enumerator->microphone.get());
        for (Device* d : devices) {
            SCOPED_TRACE(testsupport::toUtf8(d->id));
            EXPECT_TRUE(d->volume->registeredCallbacks().empty());
            for (auto* callback : d->volume->dropped) EXPECT_EQ(callback->Release(), 0u);
            d->volume->dropped.clear();
            EXPECT_EQ(d->refs(), 1u);
            EXPECT_EQ(d->volume->refs(), 1u);
        }
    }

    void build() { info = std::make_unique<SystemInfo>(); }

    Figures figures() const {
        const SystemStats& s = info->stats;
        return {s.volumeLeft.load(), s.volumeRight.load(), s.volumeMaster.load(), s.muted.load(), s.micMuted.load()};
    }

    std::unique_ptr<AudioSystem> system;
    std::unique_ptr<SystemInfo> info;
};

}  // namespace

TEST_F(Audio, RegistrationTruncatesAndNotificationsRound) {
    system->addOutput(L"{out}", {0.576f, 0.3f}, 0.576f, true);
    system->addMicrophone(true);
    system->enumerator->defaultOutput = 0;
    build();
    EXPECT_EQ(figures(), (Figures{57, 30, 57, true, true}));

    // Everything else waits for the first cycle.
    const SystemStats& s = info->stats;
    EXPECT_FALSE(info->updated);
    EXPECT_EQ(s.cpuLoad, 0);
    EXPECT_EQ(s.cpuTemp, 0);
    EXPECT_FALSE(s.sensorSourceAnswered);
    EXPECT_TRUE(s.cpuName.empty());
    EXPECT_TRUE(s.cpuSpeed.empty());
    EXPECT_EQ(s.ramUsage, 0);
    EXPECT_EQ(s.unreadMail, 0);
    EXPECT_EQ(s.controllerBattery, NoController);

    auto& out = *system->enumerator->outputs[0].get();
    out.volume->changeElsewhere({0.576f, 0.576f}, 0.576f, false);
    EXPECT_EQ(figures(), (Figures{58, 58, 58, false, true}));
    out.volume->changeElsewhere({0.0f, 1.0f}, 0.994f, true);
    EXPECT_EQ(figures(), (Figures{0, 100, 99, true, true}));
}

TEST_F(Audio, ANotificationWithTheCollectorsOwnContextIsIgnored) {
    auto& out = system->addOutput(L"{out}", {0.5f, 0.5f}, 0.5f);
    system->enumerator->defaultOutput = 0;
    build();
    out.volume->changeElsewhere({0.9f, 0.9f}, 0.9f, true, info->getEventContext());
    EXPECT_EQ(figures(), (Figures{50, 50, 50, false, false}));
    GUID other = info->getEventContext();
    other.Data1 ^= 1;
    out.volume->changeElsewhere({0.9f, 0.9f}, 0.9f, true, other);
    EXPECT_EQ(figures(), (Figures{90, 90, 90, true, false}));
}

TEST_F(Audio, AOneChannelDeviceHasNoRightLevel) {
    auto& out = system->addOutput(L"{mono}", {0.4f}, 0.4f);
    system->enumerator->defaultOutput = 0;
    build();
    EXPECT_EQ(figures(), (Figures{40, 0, 40, false, false}));
    out.volume->changeElsewhere({0.7f}, 0.7f, false);
    EXPECT_EQ(figures(), (Figures{70, 0, 70, false, false}));
}

TEST_F(Audio, WithoutUsableDevicesTheFiguresStayAtRestAndNothingIsCalled) {
    enum Setup { NoDefaultOutput, OutputCannotBeActivated, NoMicrophone };
    for (Setup setup : {NoDefaultOutput, OutputCannotBeActivated, NoMicrophone}) {
        SCOPED_TRACE(setup);
        system.reset();  // revoke the old classes before registering new ones
        system = std::make_unique<AudioSystem>();
        auto& out = system->addOutput(L"{out}", {0.6f, 0.6f}, 0.6f, true);
        system->enumerator->defaultOutput = setup == NoDefaultOutput ? -1 : 0;
        out.activateFails = setup == OutputCannotBeActivated;
        Device* mic = setup == NoMicrophone ? nullptr : &system->addMicrophone(true);
        build();

        info->setChannelVolume(0, 10);
        info->toggleMicMute();
        if (setup == NoMicrophone) {
            EXPECT_EQ(figures(), (Figures{10, 60, 60, true, false}));
            EXPECT_EQ(out.volume->setCalls, 1);
        } else {
            // The microphone is bound all the same.
            EXPECT_EQ(figures(), (Figures{0, 0, 0, false, false}));
            EXPECT_EQ(out.volume->setCalls, 0);
            EXPECT_EQ(mic->volume->setCalls, 1);
        }
        info.reset();
        expectNothingHeld();
    }
}

TEST_F(Audio, MicMuteToggleWaitsForTheNotification) {
    system->addOutput(L"{out}", {0.5f, 0.5f});
    system->enumerator->defaultOutput = 0;
    auto& mic = system->addMicrophone(false);
    mic.volume->notifyOnSet = false;
    build();

    info->toggleMicMute();
    EXPECT_TRUE(mic.volume->muted);
    EXPECT_FALSE(info->stats.micMuted.load());
    mic.volume->changeElsewhere({0.8f}, 0.8f, true);
    EXPECT_TRUE(info->stats.micMuted.load());
    // The microphone's own levels are not kept.
    EXPECT_EQ(info->stats.volumeMaster.load(), 50);

    info->toggleMicMute();
    EXPECT_FALSE(mic.volume->muted);
}

TEST_F(Audio, ChannelVolumeIsClampedToTheScale) {
    auto& out = system->addOutput(L"{out}", {0.5f, 0.5f});
    system->enumerator->defaultOutput = 0;
    build();
    struct Case {
        int channel;
        int percent;
        float level;
        int shown;
    };
    for (Case c : {Case{0, 120, 1.0f, 100}, Case{1, -5, 0.0f, 0}, Case{0, 57, 0.57f, 57}, Case{1, 100, 1.0f, 100}}) {
        SCOPED_TRACE(testing::Message() << c.channel << " " << c.percent);
        info->setChannelVolume(c.channel, c.percent);
        EXPECT_FLOAT_EQ(out.volume->channels[static_cast<size_t>(c.channel)], c.level);
        EXPECT_EQ((c.channel == 0 ? info->stats.volumeLeft : info->stats.volumeRight).load(), c.shown);
    }
}

TEST_F(Audio, ListsActiveOutputsInTheSystemsOrderWithTheDefaultsIndex) {
    system->addOutput(L"{one}", {0.1f, 0.1f});
    system->addOutput(L"{two}", {0.2f, 0.2f});
    system->addOutput(L"{three}", {0.3f, 0.3f});
    system->enumerator->outputs[2]->name.reset();  // unreadable friendly name
    system->enumerator->defaultOutput = 1;
    build();

    std::vector<AudioEndpointEntry> list = {{L"stale", L"stale"}};
    int index = 0;
    info->listOutputDevices(list, index);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].id, L"{one}");
    EXPECT_EQ(list[0].name, L"Speakers {one}");
    EXPECT_EQ(list[1].id, L"{two}");
    EXPECT_EQ(list[2].id, L"{three}");
    EXPECT_EQ(list[2].name, L"");
    EXPECT_EQ(index, 1);

    // With no default among them, the index is left alone.
    system->enumerator->defaultOutput = -1;
    index = 7;
    info->listOutputDevices(list, index);
    EXPECT_EQ(list.size(), 3u);
    EXPECT_EQ(index, 7);
}

TEST_F(Audio, AnEndpointThatCannotBeFetchedIsLeftOutAndTheDefaultCountedAmongTheListed) {
    system->addOutput(L"{one}", {0.1f, 0.1f});
    system->addOutput(L"{two}", {0.2f, 0.2f});
    system->addOutput(L"{three}", {0.3f, 0.3f});
    system->addOutput(L"{four}", {0.4f, 0.4f});
    system->enumerator->defaultOutput = 2;
    build();
    system->enumerator->outputs[0]->unfetchable = true;

    std::vector<AudioEndpointEntry> list;
    int index = 0;
    info->listOutputDevices(list, index);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].id, L"{two}");
    EXPECT_EQ(index, 1) << "the row of {three}, not its place in the system's list";
    EXPECT_EQ(list[static_cast<size_t>(index)].id, L"{three}");
}

TEST_F(Audio, SwitchingTheDefaultOutputRebindsAndDropsTheOldBinding) {
    auto& a = system->addOutput(L"{a}", {0.1f, 0.1f}, 0.1f);
    auto& b = system->addOutput(L"{b}", {0.25f, 0.75f}, 0.333f, true);
    system->enumerator->defaultOutput = 0;
    build();
    auto oldCallbacks = a.volume->registeredCallbacks();
    ASSERT_EQ(oldCallbacks.size(), 1u);

    info->setDefaultOutputDevice(L"{b}");
    ASSERT_EQ(system->policy->defaultsSet.size(), 1u);
    EXPECT_EQ(system->policy->defaultsSet[0].first, L"{b}");
    EXPECT_EQ(system->policy->defaultsSet[0].second, eConsole);
    EXPECT_EQ(figures(), (Figures{25, 75, 33, true, false}));
    EXPECT_TRUE(a.volume->registeredCallbacks().empty());

    // A notification still on its way from the old binding changes nothing.
    a.volume->deliver({0.9f, 0.9f}, 0.9f, false, GUID_NULL);  // nobody registered there any more
    std::vector<unsigned char> record(sizeof(AUDIO_VOLUME_NOTIFICATION_DATA) + sizeof(float));
    auto* late = reinterpret_cast<AUDIO_VOLUME_NOTIFICATION_DATA*>(record.data());
    late->nChannels = 2;
    late->fMasterVolume = late->afChannelVolumes[0] = late->afChannelVolumes[1] = 0.9f;
    EXPECT_EQ(oldCallbacks[0]->OnNotify(late), S_OK);
    EXPECT_EQ(figures(), (Figures{25, 75, 33, true, false}));
    oldCallbacks.clear();

    b.volume->changeElsewhere({0.5f, 0.5f}, 0.5f, false);
    EXPECT_EQ(figures(), (Figures{50, 50, 50, false, false}));
}

TEST_F(Audio, WithoutThePolicyObjectTheDefaultStaysAndTheBindingIsRenewed) {
    auto& a = system->addOutput(L"{a}", {0.1f, 0.1f}, 0.1f);
    system->addOutput(L"{b}", {0.2f, 0.2f}, 0.2f);
    system->enumerator->defaultOutput = 0;
    system->policyMissing = true;
    build();
    a.volume->changeElsewhere({0.3f, 0.3f}, 0.3f, false);

    info->setDefaultOutputDevice(L"{b}");
    EXPECT_TRUE(system->policy->defaultsSet.empty());
    EXPECT_EQ(system->enumerator->defaultOutput, 0);
    EXPECT_EQ(figures(), (Figures{30, 30, 30, false, false}));
    a.volume->changeElsewhere({0.4f, 0.4f}, 0.4f, false);
    EXPECT_EQ(figures(), (Figures{40, 40, 40, false, false}));
}

TEST_F(Audio, TheCallbackAnswersOnlyItsInterfaces) {
    system->addOutput(L"{out}", {0.5f, 0.5f}, 0.5f);
    system->enumerator->defaultOutput = 0;
    build();
    auto callbacks = system->enumerator->outputs[0]->volume->registeredCallbacks();
    ASSERT_EQ(callbacks.size(), 1u);
    IAudioEndpointVolumeCallback* callback = callbacks[0].get();

    for (const GUID& iid : {__uuidof(IUnknown), __uuidof(IAudioEndpointVolumeCallback)}) {
        void* object = nullptr;
        EXPECT_EQ(callback->QueryInterface(iid, &object), S_OK);
        EXPECT_EQ(object, static_cast<void*>(callback));
        if (object) static_cast<IUnknown*>(object)->Release();
    }
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(callback->QueryInterface(__uuidof(IAudioEndpointVolume), &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);

    EXPECT_EQ(callback->OnNotify(nullptr), E_INVALIDARG);
    EXPECT_EQ(figures(), (Figures{50, 50, 50, false, false}));
}

TEST(AudioSetup, NoDeviceEnumeratorFailsConstruction) {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    {
        AudioSystem system;
        system.enumeratorFails = true;
        try {
            SystemInfo info;
            ADD_FAILURE() << "built without an enumerator";
        } catch (const Tiravo::SysException& e) {
            EXPECT_EQ(e.message, L"Could not create Audio Device Enumerator");
            EXPECT_EQ(e.title, L"System Info Error");
        }
    }
    CoUninitialize();
}

TEST_F(Audio, NotificationStormWhileTheFrameThreadReadsAndRebinds) {
    auto& a = system->addOutput(L"{a}", {0.1f, 0.1f});
    auto& b = system->addOutput(L"{b}", {0.2f, 0.2f});
    auto& mic = system->addMicrophone(false);
    system->enumerator->defaultOutput = 0;
    build();

    // The storm sends three records only, so that every figure the frames
    // read is one of them or what a rebinding read from the devices
    // (10 or 20 per channel, master 50).
    const float lefts[] = {0.11f, 0.22f, 0.33f}, rights[] = {0.44f, 0.55f, 0.66f}, masters[] = {0.77f, 0.88f, 0.99f};
    const std::set<int> allowedLeft = {10, 20, 11, 22, 33}, allowedRight = {10, 20, 44, 55, 66},
                        allowedMaster = {50, 77, 88, 99};
    std::atomic<bool> stop{false};
    std::atomic<long> delivered{0};
    std::vector<std::thread> storm;
    for (int t = 0; t < 4; ++t)
        storm.emplace_back([&, t] {
            fakeaudio::EndpointVolume* targets[] = {a.volume.get(), b.volume.get(), mic.volume.get()};
            for (int i = 0; !stop.load(); ++i) {
                int k = (i + t) % 3;
                targets[(i + t) % 3]->deliver({lefts[k], rights[k]}, masters[k], (i & 1) != 0, GUID_NULL);
                ++delivered;
            }
        });

    // On a busy machine the storm threads may not have run yet: the frames
    // must overlap a real storm, so start once it blows and go on (at most
    // ten seconds) until a good many notifications fell during the frames.
    ULONGLONG deadline = GetTickCount64() + 10000;
    while (delivered.load() == 0 && GetTickCount64() < deadline) Sleep(1);
    long before = delivered.load();
    std::vector<Figures> unexpected;
    long fromStorm = 0;
    int frame = 0;
    for (; frame < 3000 || (delivered.load() - before < 1000 && GetTickCount64() < deadline); ++frame) {
        Figures f = figures();
        if (!allowedLeft.count(f.left) || !allowedRight.count(f.right) || !allowedMaster.count(f.master))
            unexpected.push_back(f);
        fromStorm += f.master != 50;
        if (frame % 150 == 0) info->setDefaultOutputDevice(frame % 300 == 0 ? L"{b}" : L"{a}");
    }
    // Whatever the count, end bound to {a}, as the figures below expect.
    info->setDefaultOutputDevice(L"{a}");
    stop = true;
    for (auto& t : storm) t.join();
    EXPECT_TRUE(unexpected.empty()) << unexpected.size() << " reads, first " << testing::PrintToString(unexpected[0]);
    EXPECT_GT(delivered.load(), 0);
    EXPECT_GT(fromStorm, 0) << "no frame saw the storm";

    // The last switch went to {a}; the figures follow it again.
    a.volume->changeElsewhere({0.42f, 0.43f}, 0.44f, false);
    mic.volume->changeElsewhere({0.8f}, 0.8f, true);
    EXPECT_EQ(figures(), (Figures{42, 43, 44, false, true}));
}

namespace {

// A notification record on a page that cannot be read. The first look at it
// (which the collector takes) stops the reading thread inside the collector
// until release() is called or a second has passed; then the page becomes
// readable and the thread goes on.
class HeldRecord {
public:
    HeldRecord() {
        page = static_cast<BYTE*>(VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
        record = reinterpret_cast<AUDIO_VOLUME_NOTIFICATION_DATA*>(page);
        record->guidEventContext = GUID_NULL;
        record->bMuted = FALSE;
        record->fMasterVolume = 0.9f;
        record->nChannels = 2;
        record->afChannelVolumes[0] = 0.9f;
        // The second channel follows the first in the same page.
        reinterpret_cast<float*>(&record->afChannelVolumes[0])[1] = 0.9f;
        DWORD old = 0;
        VirtualProtect(page, 4096, PAGE_NOACCESS, &old);
        current = this;
        handler = AddVectoredExceptionHandler(1, onFault);
    }
    ~HeldRecord() {
        RemoveVectoredExceptionHandler(handler);
        current = nullptr;
        VirtualFree(page, 0, MEM_RELEASE);
    }
    HeldRecord(const HeldRecord&) = delete;
    HeldRecord& operator=(const HeldRecord&) = delete;

    AUDIO_VOLUME_NOTIFICATION_DATA* data() const { return record; }
    bool waitUntilStopped() { return WaitForSingleObject(stopped.get(), 10000) == WAIT_OBJECT_0; }
    void release() { SetEvent(released.get()); }
    // Called on the held thread as it goes on, still inside the collector.
    std::function<void()> onResume;

private:
    static LONG CALLBACK onFault(EXCEPTION_POINTERS* e) {
        HeldRecord* self = current;
        if (!self || e->ExceptionRecord->ExceptionCode != EXCEPTION_ACCESS_VIOLATION) return EXCEPTION_CONTINUE_SEARCH;
        auto address = static_cast<ULONG_PTR>(e->ExceptionRecord->ExceptionInformation[1]);
        auto start = reinterpret_cast<ULONG_PTR>(self->page);
        if (address < start || address >= start + 4096) return EXCEPTION_CONTINUE_SEARCH;
        SetEvent(self->stopped.get());
        WaitForSingleObject(self->released.get(), 1000);
        DWORD old = 0;
        VirtualProtect(self->page, 4096, PAGE_READWRITE, &old);
        if (self->onResume) self->onResume();
        return EXCEPTION_CONTINUE_EXECUTION;
    }

    static inline HeldRecord* current = nullptr;
    BYTE* page = nullptr;
    AUDIO_VOLUME_NOTIFICATION_DATA* record = nullptr;
    Tiravo::UniqueHandle stopped{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    Tiravo::UniqueHandle released{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    void* handler = nullptr;
};

}  // namespace

TEST_F(Audio, DestroyingTheCollectorWaitsForANotificationInsideIt) {
    auto& out = system->addOutput(L"{out}", {0.5f, 0.5f});
    system->enumerator->defaultOutput = 0;
    build();
    auto callbacks = out.volume->registeredCallbacks();
    ASSERT_EQ(callbacks.size(), 1u);

    HeldRecord held;
    // Marks taken as the held notification goes on inside the collector and
    // as the destruction returns: the notification's return to the service
    // comes after the collector let go of it and may come after either.
    std::atomic<int> order{0};
    int resumed = 0, destroyed = 0;
    held.onResume = [&] { resumed = ++order; };
    std::thread service([&] { callbacks[0]->OnNotify(held.data()); });
    ASSERT_TRUE(held.waitUntilStopped());
    // The notification is inside the collector now: its destruction must
    // wait for it (the held thread goes on by itself after a second).
    info.reset();
    destroyed = ++order;
    held.release();
    service.join();
    EXPECT_LT(resumed, destroyed) << "the collector was destroyed under a running notification";
    callbacks.clear();
}

TEST_F(Audio, DestructionDuringANotificationStorm) {
    auto& a = system->addOutput(L"{a}", {0.1f, 0.1f});
    auto& mic = system->addMicrophone(false);
    system->enumerator->defaultOutput = 0;

    // The storm keeps calling the callbacks it took before each collector
    // was destroyed, as a late audio service does.
    std::atomic<bool> stop{false};
    std::atomic<long> delivered{0};
    std::mutex taken;
    std::vector<Tiravo::ComPtr<IAudioEndpointVolumeCallback>> late;
    std::vector<std::thread> storm;
    for (int t = 0; t < 3; ++t)
        storm.emplace_back([&, t] {
            std::vector<unsigned char> buffer(sizeof(AUDIO_VOLUME_NOTIFICATION_DATA) + sizeof(float));
            auto* data = reinterpret_cast<AUDIO_VOLUME_NOTIFICATION_DATA*>(buffer.data());
            data->nChannels = 2;
            for (int i = 0; !stop.load(); ++i) {
                std::vector<IAudioEndpointVolumeCallback*> targets;
                {
                    std::lock_guard<std::mutex> guard(taken);
                    for (auto& c : late) targets.push_back(c.get());
                    for (auto* c : targets) c->AddRef();
                }
                data->fMasterVolume = data->afChannelVolumes[0] = static_cast<float>((i + t) % 101) / 100.0f;
                for (auto* c : targets) {
                    c->OnNotify(data);
                    c->Release();
                }
                ++delivered;
                if (targets.empty()) Sleep(0);
            }
        });
    for (int round = 0; round < 100; ++round) {
        build();
        {
            std::lock_guard<std::mutex> guard(taken);
            for (auto* v : {a.volume.get(), mic.volume.get()})
                for (auto& c : v->registeredCallbacks()) late.push_back(std::move(c));
        }
        long before = delivered.load();
        ULONGLONG deadline = GetTickCount64() + 2000;
        while (delivered.load() - before < 20 && GetTickCount64() < deadline) Sleep(0);
        info.reset();  // while the storm goes on
    }
    stop = true;
    for (auto& t : storm) t.join();
    late.clear();
    EXPECT_GT(delivered.load(), 0);
}

TEST_F(Audio, AConstructorThatThrowsAfterRegisteringLeavesNoCallbackBehind) {
    auto& out = system->addOutput(L"{out}", {0.5f, 0.5f});
    system->enumerator->defaultOutput = 0;
    auto& mic = system->addMicrophone(false);
    // Memory runs out right after the last callback is registered.
    mic.volume->onRegistered = [] { failingallocation::failNext(); };
    EXPECT_THROW(build(), std::bad_alloc);
    ASSERT_FALSE(info);
    EXPECT_TRUE(out.volume->registeredCallbacks().empty()) << "left registered with an owner that is gone";
    EXPECT_TRUE(mic.volume->registeredCallbacks().empty()) << "left registered with an owner that is gone";
    // A late notification reaches nobody.
    out.volume->changeElsewhere({0.9f, 0.9f}, 0.9f, true);
    mic.volume->onRegistered = nullptr;
}

TEST_F(Audio, AFailedRegistrationStillReadsTheFiguresAndKeepsNoCallback) {
    auto& out = system->addOutput(L"{out}", {0.25f, 0.75f}, 0.5f, true);
    system->enumerator->defaultOutput = 0;
    auto& mic = system->addMicrophone(true);
    out.volume->registerFails = true;
    mic.volume->registerFails = true;
    build();
    EXPECT_EQ(figures(), (Figures{25, 75, 50, true, true}));
    ASSERT_EQ(out.volume->refused.size(), 1u);
    ASSERT_EQ(mic.volume->refused.size(), 1u);
    // Only the fake's reference is left on each refused callback.
    for (auto* volume : {out.volume.get(), mic.volume.get()}) {
        EXPECT_EQ(volume->refused[0]->Release(), 0u);
        volume->refused.clear();
    }
    // No notifications then, but the controls still work.
    info->setChannelVolume(0, 40);
    EXPECT_FLOAT_EQ(out.volume->channels[0], 0.4f);
    EXPECT_EQ(figures(), (Figures{25, 75, 50, true, true}));
}

TEST_F(Audio, HostileDevices) {
    // Forty outputs with names of 1,000 characters, some outside the basic
    // plane; the last is the default.
    std::wstring speaker = L"\xD83D\xDD0A";  // U+1F50A, a surrogate pair
    for (int i = 0; i < 40; ++i) {
        auto& d = system->addOutput(L"{" + std::to_wstring(i) + L"}", {0.5f, 0.5f});
        std::wstring name = std::to_wstring(i) + L" ";
        while (name.size() + 2 <= 1000) name += i % 2 ? speaker : std::wstring(2, static_cast<wchar_t>(L'a' + i % 26));
        name.resize(1000, L'z');
        d.name = name;
    }
    system->enumerator->defaultOutput = 39;
    build();
    std::vector<AudioEndpointEntry> list;
    int index = -1;
    info->listOutputDevices(list, index);
    ASSERT_EQ(list.size(), 40u);
    EXPECT_EQ(index, 39);
    for (size_t i = 0; i < 40; ++i) {
        EXPECT_EQ(list[i].id, L"{" + std::to_wstring(i) + L"}");
        EXPECT_EQ(list[i].name, *system->enumerator->outputs[i]->name) << i;
        EXPECT_EQ(list[i].name.size(), 1000u);
    }
    info->setDefaultOutputDevice(L"{7}");
    EXPECT_EQ(system->enumerator->defaultOutput, 7);
}

TEST_F(Audio, FailingVolumeCallsLeaveTheFiguresAtRest) {
    auto& out = system->addOutput(L"{out}", {0.6f, 0.6f}, 0.6f, true);
    system->enumerator->defaultOutput = 0;
    auto& mic = system->addMicrophone(true);
    out.volume->volumeCallsFail = true;
    mic.volume->volumeCallsFail = true;
    build();
    EXPECT_EQ(figures(), (Figures{0, 0, 0, false, false}));
    // Refused changes change nothing and notify nobody.
    info->setChannelVolume(0, 30);
    info->toggleMicMute();
    EXPECT_EQ(figures(), (Figures{0, 0, 0, false, false}));
    EXPECT_FLOAT_EQ(out.volume->channels[0], 0.6f);
    // Notifications still arrive and are shown.
    out.volume->changeElsewhere({0.2f, 0.3f}, 0.4f, false);
    EXPECT_EQ(figures(), (Figures{20, 30, 40, false, false}));
}
