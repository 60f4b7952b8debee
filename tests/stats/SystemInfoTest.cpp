// The collector on the real Wine runtime: its own device enumerator, memory
// status, processor times, XInput, registry and named objects; no stand-ins.
#include "ClockText.h"
#include "CoreTempPublisher.h"
#include "FakeClock.h"
#include "GpuChoice.h"
#include "GpuFixture.h"
#include "HwInfoPublisher.h"
#include "SystemInfo.h"
#include "UnreadMail.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

class Collector : public ::testing::Test {
protected:
    void SetUp() override {
        // S_FALSE, for a thread that already has COM, passes too and needs its own CoUninitialize
        // just the same. A failure here skips the test body, but TearDown still runs.
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        // Counts left behind by an earlier run would otherwise show up in the first mail poll.
        RegDeleteTreeW(HKEY_CURRENT_USER, unreadMailKey);
        info = std::make_unique<SystemInfo>();
    }
    void TearDown() override {
        // The collector goes before CoUninitialize, so that whatever COM interfaces it holds are
        // released while COM is still up.
        info.reset();
        RegDeleteTreeW(HKEY_CURRENT_USER, unreadMailKey);
        CoUninitialize();
    }

    // Writes one subkey per account; the collector is expected to add them up, so 3 and 4 read as
    // 7. A second call opens the same subkeys and overwrites their counts. A failed ASSERT returns
    // from this helper only, and the calling test goes on.
    static void setMail(DWORD first, DWORD second) {
        for (auto [name, count] : {std::pair{L"one", first}, std::pair{L"two", second}}) {
            Tiravo::UniqueKey key;
            std::wstring path = std::wstring(unreadMailKey) + L"\\" + name;
            ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, key.put(),
                                      nullptr),
                      ERROR_SUCCESS);
            RegSetValueExW(key.get(), L"MessageCount", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&count), 4);
        }
    }

    std::unique_ptr<SystemInfo> info;
};

// Whether the clock text shows the local time shiftSeconds away from now.
testing::AssertionResult showsLocalTime(SystemInfo& info, int64_t shiftSeconds) {
    // The text is taken between two readings of the time. If both give the same second, the text
    // must belong to that second and one comparison decides; only a second that changed in between
    // is worth another try.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // The shift is added to the real time, which a FakeClock does not touch: with -3600 the
        // text has to show one hour ago.
        __time64_t before = _time64(nullptr) + shiftSeconds;
        std::wstring text = info.clockText();
        __time64_t after = _time64(nullptr) + shiftSeconds;
        if (before != after) continue;  // a second boundary passed meanwhile
        std::tm local{};
        _localtime64_s(&local, &before);
        if (text == formatClockText(local)) return testing::AssertionSuccess();
        return testing::AssertionFailure() << "shows " << testing::PrintToString(text);
    }
    return testing::AssertionFailure() << "the clock kept moving";
}

// The share of memory in use, worked out here rather than by the code under test.
int32_t systemMemoryUsage() {
    MEMORYSTATUSEX status{};
    // GlobalMemoryStatusEx fails unless the structure's size is filled in first.
    status.dwLength = sizeof status;
    EXPECT_TRUE(GlobalMemoryStatusEx(&status));
    EXPECT_GT(status.ullTotalPhys, status.ullAvailPhys);
    // Multiplied before dividing, since the plain quotient would truncate to 0. With 8000 in total
    // and 2900 available, 5100 * 100 / 8000 gives 63.
    return static_cast<int32_t>((status.ullTotalPhys - status.ullAvailPhys) * 100 / status.ullTotalPhys);
}

// The default output as Core Audio gives it, asked here rather than by the
// code under test: its id and master volume in percent, truncated; none
// without a sound server.
struct DefaultOutput {
    // Empty when no default output was found, which callers use as the test for having one.
    std::wstring id;
    int32_t masterPercent = 0;
};

// Each failing step leaves the fields at their defaults, so a system without an output yields an
// empty id and 0 percent rather than a test failure.
DefaultOutput defaultOutput() {
    DefaultOutput found;
    Tiravo::ComPtr<IMMDeviceEnumerator> devices;
    Tiravo::ComPtr<IMMDevice> device;
    if (FAILED(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL, __uuidof(IMMDeviceEnumerator),
                                devices.putVoid())) ||
        FAILED(devices->GetDefaultAudioEndpoint(eRender, eConsole, device.put())))
        return found;
    wchar_t* id = nullptr;
    if (SUCCEEDED(device->GetId(&id))) found.id = id;
    // GetId hands over memory that the caller must free. After a failure the pointer is still
    // null, which CoTaskMemFree ignores.
    CoTaskMemFree(id);
    Tiravo::ComPtr<IAudioEndpointVolume> volume;
    float level = 0.0f;
    if (SUCCEEDED(device->Activate(__uuidof(IAudioEndpointVolume), CLSCTX_ALL, nullptr, volume.putVoid())) &&
        SUCCEEDED(volume->GetMasterVolumeLevelScalar(&level)))
        found.masterPercent = static_cast<int32_t>(level * 100.0f);
    return found;
}

}  // namespace

TEST_F(Collector, CyclesOnThisSystem) {
    const SystemStats& s = info->stats;
    EXPECT_FALSE(info->updated);
    // The default output's figures: those of tools/test.sh's private sound
    // server (Wine gives it full volume), at rest without a server.
    const DefaultOutput output = defaultOutput();
    // Checked before the first cycle: the constructor alone must already have fetched the volume.
    EXPECT_EQ(s.volumeMaster.load(), output.masterPercent);
    EXPECT_FALSE(s.muted.load());

    for (int i = 0; i < 4; ++i) {
        if (i > 0) Sleep(210);  // lets the load sampler take real samples
        // Cleared in each round, so that the flag seen below was set by this very cycle.
        info->updated = false;
        info->onUpdate();
        EXPECT_TRUE(info->updated);
        // Right after construction nothing is sampled, and the first sample
        // is only the baseline.
        if (i < 2) {
            EXPECT_EQ(s.cpuLoad, 0) << "cycle " << i;
        }
        EXPECT_GE(s.cpuLoad, 0);
        EXPECT_LE(s.cpuLoad, 100);
        // Memory use moves between the collector's reading and this one, hence the margin of 3
        // percentage points.
        EXPECT_NEAR(s.ramUsage, systemMemoryUsage(), 3);
        EXPECT_GT(s.ramUsage, 0);
        EXPECT_EQ(s.controllerBattery, NoController);
        EXPECT_FALSE(s.sensorSourceAnswered);  // no Core Temp on the test machines
        EXPECT_EQ(s.unreadMail, 0);       // not polled yet
    }
    // No graphics card library here: no reader, and no figures.
    EXPECT_FALSE(s.hasGpu);
    EXPECT_TRUE(s.gpuName.empty());
    EXPECT_EQ(s.gpu, GpuStats{});

    // The list marks the default output (0 stays without one), and the
    // device operations do nothing harmful without devices or the policy
    // object (Wine has none).
    std::vector<AudioEndpointEntry> list;
    // Starts at 0, as expected does below, so both agree when no entry matches the default output.
    int index = 0;
    info->listOutputDevices(list, index);
    int expected = 0;
    for (size_t i = 0; i < list.size(); ++i)
        if (!output.id.empty() && list[i].id == output.id) expected = static_cast<int>(i);
    EXPECT_EQ(index, expected);
    // Nothing is asserted after these three calls; the test passes if they return.
    info->setChannelVolume(0, 50);
    info->toggleMicMute();
    info->setDefaultOutputDevice(L"{0.0.0.00000000}.{no-such-device}");
}

TEST_F(Collector, TickRunsACycleEvery300Ms) {
    // Installed after SetUp built the collector, which therefore has to ask for the current clock
    // at each tick. It is destroyed with the test body, so the previous clock is back before
    // TearDown.
    FakeClock clock;
    int64_t start = clock.now;
    std::vector<int64_t> ran;
    for (int64_t t = 0; t <= 1000; t += 66) {
        clock.now = start + t;
        info->updated = false;
        info->tick();
        if (info->updated) ran.push_back(t);
    }
    // Cycles are due at 0, 300, 600 and 900, and each runs at the first 66 ms step that reaches
    // its time: 330, 660, 924. Counting 300 ms from the last cycle instead would make the fourth
    // due at 960 and run it at 990.
    EXPECT_EQ(ran, (std::vector<int64_t>{0, 330, 660, 924}));
}

TEST_F(Collector, MailIsPolledInTheEleventhCycleAndEveryEleventhAfter) {
    // The counts are there from the start, so the zeros of the first ten cycles show that nothing
    // was polled, not that there was no mail.
    setMail(3, 4);
    for (int cycle = 1; cycle <= 10; ++cycle) {
        info->onUpdate();
        ASSERT_EQ(info->stats.unreadMail, 0) << "cycle " << cycle;
    }
    info->onUpdate();
    EXPECT_EQ(info->stats.unreadMail, 7);

    // Cycles 12 to 21 must go on showing the old sum of 7; the poll in cycle 22 then finds 3 + 6 =
    // 9.
    setMail(3, 6);
    for (int cycle = 12; cycle <= 21; ++cycle) {
        info->onUpdate();
        ASSERT_EQ(info->stats.unreadMail, 7) << "cycle " << cycle;
    }
    info->onUpdate();
    EXPECT_EQ(info->stats.unreadMail, 9);

    RegDeleteTreeW(HKEY_CURRENT_USER, unreadMailKey);
    // Eleven more cycles, the last of them the third poll. A missing key gives -1, which is
    // distinct from the 0 that stands before the first poll.
    for (int cycle = 23; cycle <= 33; ++cycle) info->onUpdate();
    EXPECT_EQ(info->stats.unreadMail, -1);
}

TEST_F(Collector, CoreTempComingAndGoing) {
    const SystemStats& s = info->stats;
    {
        // The inner block is the program's lifetime: leaving it destroys the publisher, which
        // stands for Core Temp being closed.
        CoreTempPublisher coreTemp;
        ASSERT_TRUE(coreTemp.ok());
        auto data = CoreTempPublisher::readings(1, 2, "Test CPU");
        data.temp[0] = 48.7f;
        data.temp[1] = 51.2f;
        coreTemp.publish(data);
        info->onUpdate();
        EXPECT_TRUE(s.sensorSourceAnswered);
        // The hottest core counts, 51.2 and not 48.7, and it is shown as a whole number.
        EXPECT_EQ(s.cpuTemp, 51);
        EXPECT_EQ(s.cpuName, L"Test CPU");
        EXPECT_EQ(s.cpuSpeed, L"3600.00MHz (100.00 x 36.00)");
        EXPECT_FLOAT_EQ(s.cpuVid, 1.25f);
    }
    // Core Temp closed: the last readings stay for the page.
    info->onUpdate();
    EXPECT_FALSE(s.sensorSourceAnswered);
    EXPECT_EQ(s.cpuTemp, 51);
    EXPECT_EQ(s.cpuName, L"Test CPU");
    EXPECT_EQ(s.cpuSpeed, L"3600.00MHz (100.00 x 36.00)");
    EXPECT_FLOAT_EQ(s.cpuVid, 1.25f);

    // A new publisher is a restarted program. Its different name and temperature prove that fresh
    // data is read, since the old values would still be standing otherwise.
    CoreTempPublisher again;
    auto data = CoreTempPublisher::readings(1, 1, "Other CPU");
    data.temp[0] = 40.0f;
    again.publish(data);
    info->onUpdate();
    EXPECT_TRUE(s.sensorSourceAnswered);
    EXPECT_EQ(s.cpuTemp, 40);
    EXPECT_EQ(s.cpuName, L"Other CPU");
}

TEST_F(Collector, ClockTextIsThePresentLocalTime) { EXPECT_TRUE(showsLocalTime(*info, 0)); }

TEST_F(Collector, SettingTheWallClockBackMovesTheClockTextButNotTheCycles) {
    FakeClock clock;
    int64_t start = clock.now;
    std::vector<int64_t> ran;
    for (int64_t t = 0; t <= 1000; t += 66) {
        // 396 is the sixth step, after the cycle at 330 and before the one at 660. If the cycles
        // followed the wall clock, the hour's step back would hold up the later ones.
        if (t == 396) clock.wallShift = -3600;  // between two cycles
        clock.now = start + t;
        info->updated = false;
        info->tick();
        if (info->updated) ran.push_back(t);
    }
    EXPECT_EQ(ran, (std::vector<int64_t>{0, 330, 660, 924}));
    // The FakeClock is still in scope, so its shift still applies to the clock text.
    EXPECT_TRUE(showsLocalTime(*info, -3600));
}

namespace {

// The collector with the vendor stand-ins in the system folder.
class CollectorWithGpu : public GpuStandIns {
protected:
    void SetUp() override {
        GpuStandIns::SetUp();
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    }
    void TearDown() override {
        CoUninitialize();
        GpuStandIns::TearDown();
    }
};

}  // namespace

TEST_F(CollectorWithGpu, TheNameIsReadOnceAndTheFiguresEveryCycle) {
    // Has to come before the constructor, which already looks for the card and reads its name.
    installNvidia();
    {
        // The block ends the collector's life before the last line checks that the library was
        // unloaded.
        SystemInfo info;
        const SystemStats& s = info.stats;
        EXPECT_TRUE(s.hasGpu);
        EXPECT_EQ(s.gpuName, L"NVIDIA GeForce RTX 3070");
        EXPECT_EQ(s.gpu, GpuStats{}) << "no figures before the first cycle";

        info.onUpdate();
        // The figures are load, temperature, memory and clock, followed by four flags in the same
        // order that tell whether each was read.
        EXPECT_EQ(s.gpu, (GpuStats{37, 64, 25, 1'531'000, true, true, true, true}));
        nv().load = 80;
        // A negative temperature becomes 0 but still counts as read, so its flag stays true. A
        // failing call, as for the clock below, gives 0 with the flag false and leaves the other
        // figures alone.
        nv().temperature = -3;
        nv().status[gpustandin::NvGetAllClockFrequencies] = -104;
        info.onUpdate();
        EXPECT_EQ(s.gpu, (GpuStats{80, 0, 25, 0, true, true, true, false}));
        nv().status[gpustandin::NvGetAllClockFrequencies] = 0;
        info.onUpdate();
        EXPECT_EQ(s.gpu, (GpuStats{80, 0, 25, 1'531'000, true, true, true, true}));

        EXPECT_EQ(nvSeen().calls[gpustandin::NvGetFullName], 1);
        // One call for each of the three cycles, against a single one for the name.
        EXPECT_EQ(nvSeen().calls[gpustandin::NvGetDynamicPstatesInfoEx], 3);
        EXPECT_EQ(s.gpuName, L"NVIDIA GeForce RTX 3070");
    }
    EXPECT_EQ(nvSeen().calls[gpustandin::NvUnload], 1);
}

TEST_F(CollectorWithGpu, AnAmdCardWhenNvidiaHasNone) {
    installNvidia();
    installAmd();
    // The NVIDIA library loads but lists no card, so the search has to go on to the AMD one.
    nv().gpuCount = 0;
    SystemInfo info;
    EXPECT_TRUE(info.stats.hasGpu);
    EXPECT_EQ(info.stats.gpuName, L"AMD Radeon RX 7900 XTX");
    info.onUpdate();
    // The memory figure is a true 0 here, as its flag shows.
    EXPECT_EQ(info.stats.gpu, (GpuStats{57, 45, 0, 1'200'000, true, true, true, true}));
    // Construction and a cycle together ask for the adapter list once.
    EXPECT_EQ(adlSeen().calls[gpustandin::AdlAdapterInfoX2Get], 1);
}

TEST_F(CollectorWithGpu, TheChosenCardFallsBackWhileGoneAndReturns) {
    installNvidia();
    nv().gpuCount = 2;
    nv().gpu[0] = {1, "NVIDIA GeForce RTX 3070", 37, 64, 1'531'000};
    nv().gpu[1] = {1, "NVIDIA GeForce GT 1030", 12, 41, 1'227'000};
    {
        SystemInfo info;
        const SystemStats& s = info.stats;
        EXPECT_EQ(s.gpuName, L"NVIDIA GeForce RTX 3070") << "Automatic: the first";

        Preferences chosen;
        // The number after # counts cards of the same name and is not the position in the list:
        // this is the second card, yet the first GT 1030.
        chosen.gpuCard = L"nvapi:NVIDIA GeForce GT 1030#0";
        // Switches the card and its name without a cycle; the figures follow with the next
        // onUpdate.
        info.setPreferences(chosen);
        EXPECT_EQ(s.gpuName, L"NVIDIA GeForce GT 1030") << "at once";
        info.onUpdate();
        EXPECT_EQ(s.gpu.temperature, 41u);

        nv().gpuCount = 1;  // taken out
        // A missing card need not be noticed in the very next cycle, so this runs up to
        // recheckCycles + 1 of them and stops as soon as the name changes.
        for (int i = 0; i <= GpuChoice::recheckCycles && s.gpuName != L"NVIDIA GeForce RTX 3070"; ++i)
            info.onUpdate();
        EXPECT_EQ(s.gpuName, L"NVIDIA GeForce RTX 3070");
        EXPECT_TRUE(s.hasGpu);
        info.onUpdate();
        EXPECT_EQ(s.gpu.temperature, 64u);
        // The fallback changes only the card being read. Were the stored choice overwritten, the
        // card could not be taken again on its return.
        EXPECT_EQ(info.getPreferences().gpuCard, chosen.gpuCard) << "the choice stays";

        nv().gpuCount = 2;  // back
        for (int i = 0; i <= GpuChoice::recheckCycles && s.gpuName != L"NVIDIA GeForce GT 1030"; ++i)
            info.onUpdate();
        EXPECT_EQ(s.gpuName, L"NVIDIA GeForce GT 1030");
        EXPECT_EQ(s.gpu.temperature, 41u) << "its figures in the same cycle";

        info.setPreferences(Preferences{});
        EXPECT_EQ(s.gpuName, L"NVIDIA GeForce RTX 3070") << "Automatic again";
        // The same choice again reads on without starting anew.
        int inits = nvSeen().calls[gpustandin::NvInitialize];
        info.setPreferences(Preferences{});
        EXPECT_EQ(nvSeen().calls[gpustandin::NvInitialize], inits);
    }
    // After the collector's end each initialisation has its unload, including those from switching
    // and looking again. The two counts are compared with each other rather than with a fixed
    // number.
    EXPECT_EQ(nvSeen().calls[gpustandin::NvInitialize], nvSeen().calls[gpustandin::NvUnload]);
}

TEST_F(Collector, HwInfoWithoutCoreTempFillsTheProcessorAndTheCardAndCoreTempComesFirstAgain) {
    const SystemStats& s = info->stats;
    hwinfostandin::Publisher hwinfo;
    ASSERT_TRUE(hwinfo.ok());
    hwinfo.publish(hwinfostandin::amdDesktopWithIntelCard(52.4, 77.0));
    info->onUpdate();
    ASSERT_TRUE(s.sensorSourceAnswered);
    EXPECT_EQ(s.cpuName, L"AMD Ryzen 7 5800X");
    EXPECT_EQ(s.cpuTemp, 52) << "the processor's, not the hotter drive or board";
    EXPECT_FALSE(s.isFahrenheit);
    // The speed is not worked out from the other two figures: 99.98 times 46.49 is about 4648.07.
    EXPECT_EQ(s.cpuSpeed, L"4649.20MHz (99.98 x 46.49)");
    EXPECT_FLOAT_EQ(s.cpuVid, 1.3125f);
    // No vendor library reads the Intel card: HWiNFO's readings of it.
    EXPECT_TRUE(s.hasGpu);
    EXPECT_EQ(s.gpuName, L"Intel Arc A770");
    EXPECT_EQ(s.gpu, (GpuStats{37, 48, 25, 2'400'000, true, true, true, true}));

    {
        // Core Temp comes first under Automatic; the card is the source in
        // use's, and Core Temp has none.
        CoreTempPublisher coreTemp;
        // HWiNFO goes on publishing in this block, so both programs are there and the order of
        // preference decides.
        auto data = CoreTempPublisher::readings(1, 1, "Core Temp CPU");
        data.temp[0] = 44.0f;
        coreTemp.publish(data);
        info->onUpdate();
        EXPECT_EQ(s.cpuName, L"Core Temp CPU");
        EXPECT_EQ(s.cpuTemp, 44);
        // The card is cleared completely when the source in use has none, unlike the processor
        // readings, which outlive a closed Core Temp.
        EXPECT_FALSE(s.hasGpu);
        EXPECT_EQ(s.gpuName, L"");
        EXPECT_EQ(s.gpu, GpuStats{});
    }
    // Core Temp closed: HWiNFO in the next cycle.
    info->onUpdate();
    EXPECT_TRUE(s.sensorSourceAnswered);
    EXPECT_EQ(s.cpuName, L"AMD Ryzen 7 5800X");
    EXPECT_TRUE(s.hasGpu);

    // HWiNFO stops sharing: nothing runs; its hint, not the start hint, and no card.
    auto stopped = hwinfostandin::build(hwinfostandin::amdDesktopWithIntelCard());
    // Only the signature changes; the readings behind it are still intact and must be ignored all
    // the same.
    hwinfostandin::put32(stopped, hwinfo::signatureAt, hwinfo::stoppedSignature);
    hwinfo.publish(stopped);
    info->onUpdate();
    EXPECT_FALSE(s.sensorSourceAnswered);
    EXPECT_EQ(s.sensorHint, L"HWiNFO: Shared Memory on!");
    EXPECT_FALSE(s.hasGpu);
}

TEST_F(Collector, ANamedSourceIsTheOnlyOneReadAndItsNameIsTheHint) {
    const SystemStats& s = info->stats;
    // Core Temp runs through the whole test, so an unanswered source further down means that it
    // was not asked, not that it was absent.
    CoreTempPublisher coreTemp;
    auto data = CoreTempPublisher::readings(1, 1, "Core Temp CPU");
    data.temp[0] = 44.0f;
    coreTemp.publish(data);
    Preferences chosen;
    chosen.sensorSource = SensorSource::HWiNFO;
    info->setPreferences(chosen);
    EXPECT_EQ(s.sensorHint, L"Start HWiNFO!") << "at once, before the next cycle";
    info->onUpdate();
    EXPECT_FALSE(s.sensorSourceAnswered);

    hwinfostandin::Publisher hwinfo;
    hwinfo.publish(hwinfostandin::amdDesktopWithIntelCard(60.0));
    info->onUpdate();
    EXPECT_TRUE(s.sensorSourceAnswered);
    EXPECT_EQ(s.cpuTemp, 60);

    // Both programs are running now, with 44 and 60 degrees, so the temperature tells which one
    // was read.
    chosen.sensorSource = SensorSource::CoreTemp;
    info->setPreferences(chosen);
    info->onUpdate();
    EXPECT_EQ(s.cpuTemp, 44);
    EXPECT_EQ(s.sensorHint, L"Start CoreTemp!");
}

// Every card of the sensor program can be chosen beside the vendor card: the
// one both report is that one entry, with the vendor's identity; gone, the
// vendor card stands in for the chosen one, which is taken again once back.
TEST_F(CollectorWithGpu, EachOfTheSensorProgramsCardsChosenBesideAVendorCardFallsBackAndReturns) {
    installNvidia();
    {
        SystemInfo info;
        const SystemStats& s = info.stats;
        hwinfostandin::Publisher hwinfo;
        ASSERT_TRUE(hwinfo.ok());
        hwinfo.publish(hwinfostandin::amdDesktopWithNvidiaAndIntelCards());
        info.onUpdate();
        EXPECT_EQ(s.gpuName, L"NVIDIA GeForce RTX 3070") << "Automatic: the vendor library's card";
        // HWiNFO gives 66 degrees and a clock of 1,545,000 for this same card; 64 and 1,531,000
        // show that NVAPI's figures win.
        EXPECT_EQ(s.gpu, (GpuStats{37, 64, 25, 1'531'000, true, true, true, true})) << "NVAPI's figures first";
        std::vector<CardChoice> choices = cardChoices(
            {{L"nvapi:NVIDIA GeForce RTX 3070#0", L"NVIDIA GeForce RTX 3070"}}, info.sensorCards());
        // One vendor card and two sensor cards make two entries, not three, because the NVIDIA
        // card is in both lists.
        ASSERT_EQ(choices.size(), 2u);
        EXPECT_EQ(choices[0].identity, L"nvapi:NVIDIA GeForce RTX 3070#0");
        EXPECT_EQ(choices[0].alias, L"sensor:NVIDIA GeForce RTX 3070");
        EXPECT_EQ(choices[1].identity, L"sensor:Intel Arc A770");
        EXPECT_EQ(choices[1].name, L"Intel Arc A770");

        Preferences chosen;
        chosen.gpuCard = choices[1].identity;
        info.setPreferences(chosen);
        info.onUpdate();
        EXPECT_EQ(s.gpuName, L"Intel Arc A770");
        EXPECT_EQ(s.gpu, (GpuStats{37, 48, 25, 2'400'000, true, true, true, true}));

        auto stopped = hwinfostandin::build(hwinfostandin::amdDesktopWithNvidiaAndIntelCards());
        hwinfostandin::put32(stopped, hwinfo::signatureAt, hwinfo::stoppedSignature);
        hwinfo.publish(stopped);
        // One cycle is enough here, as the sensor program's data is looked at in every cycle; a
        // vendor card's loss may take until the next recheck.
        info.onUpdate();
        EXPECT_EQ(s.gpuName, L"NVIDIA GeForce RTX 3070") << "gone: the vendor card meanwhile";
        EXPECT_EQ(s.gpu, (GpuStats{37, 64, 25, 1'531'000, true, true, true, true}));
        EXPECT_TRUE(info.sensorCards().empty());
        EXPECT_EQ(info.getPreferences().gpuCard, chosen.gpuCard) << "the choice stays";

        hwinfo.publish(hwinfostandin::amdDesktopWithNvidiaAndIntelCards());
        info.onUpdate();
        EXPECT_EQ(s.gpuName, L"Intel Arc A770") << "back";

        // A choice of the NVIDIA card as the sensor program's, as one was stored
        // while no vendor library listed it: that card, NVAPI's figures first.
        chosen.gpuCard = L"sensor:NVIDIA GeForce RTX 3070";
        info.setPreferences(chosen);
        info.onUpdate();
        EXPECT_EQ(s.gpuName, L"NVIDIA GeForce RTX 3070");
        EXPECT_EQ(s.gpu, (GpuStats{37, 64, 25, 1'531'000, true, true, true, true}));

        info.setPreferences(Preferences{});
        info.onUpdate();
        EXPECT_EQ(s.gpuName, L"NVIDIA GeForce RTX 3070") << "Automatic again";
    }
}

// A figure NVAPI does not give comes from the sensor program's readings of
// the same card, and of no other card.
TEST_F(CollectorWithGpu, TheSensorProgramFillsTheFiguresTheVendorLibraryLacks) {
    installNvidia();
    // Only these two calls fail. The load and memory figures still come from NVAPI, so a mixture
    // of sources can be told apart.
    nv().status[gpustandin::NvGetThermalSettings] = -1;
    nv().status[gpustandin::NvGetAllClockFrequencies] = -1;
    {
        SystemInfo info;
        const SystemStats& s = info.stats;
        info.onUpdate();
        EXPECT_EQ(s.gpu, (GpuStats{37, 0, 25, 0, true, false, true, false})) << "no sensor program: NVAPI alone";

        hwinfostandin::Publisher hwinfo;
        ASSERT_TRUE(hwinfo.ok());
        hwinfo.publish(hwinfostandin::amdDesktopWithIntelCard());
        info.onUpdate();
        // Borrowing from the wrong card would show its 48 degrees and 2,400,000 here.
        EXPECT_EQ(s.gpu, (GpuStats{37, 0, 25, 0, true, false, true, false})) << "the Intel card's are not its";

        hwinfo.publish(hwinfostandin::amdDesktopWithNvidiaAndIntelCards());
        info.onUpdate();
        EXPECT_EQ(s.gpuName, L"NVIDIA GeForce RTX 3070");
        EXPECT_EQ(s.gpu, (GpuStats{37, 66, 25, 1'545'000, true, true, true, true}))
            << "NVAPI's load and memory, HWiNFO's temperature and clock";

        nv().status[gpustandin::NvGetThermalSettings] = 0;
        info.onUpdate();
        // Each figure is decided by itself: the temperature returns to NVAPI's 64, while the
        // clock, whose call still fails, stays at HWiNFO's 1,545,000.
        EXPECT_EQ(s.gpu, (GpuStats{37, 64, 25, 1'545'000, true, true, true, true})) << "NVAPI's own again";
    }
}

// Twin cards: the second NVAPI card's missing figure is the sensor program's
// second card's, chosen or not.
TEST_F(CollectorWithGpu, ATwinsMissingFigureComesFromTheProgramsSameTwin) {
    installNvidia();
    nv().gpuCount = 2;
    nv().gpu[0] = {1, "NVIDIA GeForce RTX 3070", 37, 64, 1'531'000};
    nv().gpu[1] = {1, "NVIDIA GeForce RTX 3070", 12, 41, 1'227'000};
    nv().status[gpustandin::NvGetThermalSettings] = -1;
    // Builds a sensor with nothing but a temperature, so any other figure in the result cannot
    // have come from it.
    auto twin = [](const char* sensor, double temperature) {
        using namespace hwinfostandin;
        return Sensor{sensor, {{Temp, "GPU Temperature", degreesC, temperature}}};
    };
    std::vector<hwinfostandin::Sensor> sensors = hwinfostandin::amdDesktopWithIntelCard();
    sensors.pop_back();
    // The two names differ only in the number in brackets, which is what pairs each with the NVAPI
    // card of the same rank.
    sensors.push_back(twin("GPU [#0]: NVIDIA GeForce RTX 3070:", 70.0));
    sensors.push_back(twin("GPU [#1]: NVIDIA GeForce RTX 3070:", 45.0));
    hwinfostandin::Publisher hwinfo;
    ASSERT_TRUE(hwinfo.ok());
    hwinfo.publish(sensors);
    {
        SystemInfo info;
        const SystemStats& s = info.stats;
        info.onUpdate();
        EXPECT_EQ(s.gpu.temperature, 70u) << "Automatic: the first twin";
        Preferences chosen;
        chosen.gpuCard = L"nvapi:NVIDIA GeForce RTX 3070#1";
        info.setPreferences(chosen);
        info.onUpdate();
        // Load 12 and clock 1,227,000 are the second card's own and 45 is its twin sensor's;
        // matching by name alone could have given the first one's 70.
        EXPECT_EQ(s.gpu, (GpuStats{12, 45, 25, 1'227'000, true, true, true, true})) << "the second twin's";
    }
}
