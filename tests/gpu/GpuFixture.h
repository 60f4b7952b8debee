#pragma once
// Tests of the GPU readers against the stand-in vendor libraries, copied into
// the prefix's system folder for the test and removed after it.

#include "GpuVendor.h"
#include "StandInHost.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <ostream>

inline void PrintTo(const GpuStats& s, std::ostream* os) {
    *os << "{load " << s.load << (s.hasLoad ? "" : "(none)") << ", temperature " << s.temperature
        << (s.hasTemperature ? "" : "(none)") << ", memory " << s.memoryUsed << (s.hasMemoryUsed ? "" : "(none)")
        << ", clock " << s.clock << (s.hasClock ? "" : "(none)") << "}";
}

template <size_t N>
void setText(char (&out)[N], const char* text) {
    std::memset(out, 0, N);
    std::memcpy(out, text, std::min(N, std::strlen(text)));
}

namespace gpustandin {

// The figures an NVIDIA card and an AMD card of each kind report alike
// (memory in quarters, which both cards' memory sizes give exactly).
struct CardFigures {
    int32_t load;         // percent
    int32_t clockMhz;
    int32_t temperature;  // degrees Celsius
    int32_t memoryPercent;
};

inline void playNvidia(NvConfig& n, const CardFigures& f) {
    n.load = static_cast<uint32_t>(f.load);
    n.clock = static_cast<uint32_t>(f.clockMhz) * 1000;
    n.temperature = f.temperature;
    n.dedicated = n.available = 8'388'608;  // KB
    n.curAvailable = n.available - static_cast<uint32_t>(uint64_t{n.available} * f.memoryPercent / 100);
}

// The same figures through every read of ADL2: Overdrive6, PMLog, video memory.
inline void playAmd(AdlConfig& a, const CardFigures& f) {
    a.activity = f.load;
    a.engineClock = f.clockMhz * 100;  // 10 kHz units
    a.millidegrees = f.temperature * 1000;
    a.sensor[1] = {1, f.clockMhz};
    a.sensor[8] = {1, f.temperature};
    a.sensor[19] = {1, f.load};
    a.memoryBytes = 8LL << 30;
    a.vramUsedMb = 8192 * f.memoryPercent / 100;
}

// entries AdapterInfo entries with the card at index `at` (present, active,
// Overdrive `version`); before and after it, in turn, what ADL2 also lists:
// a card no longer present, a second logical adapter that is not active,
// another maker's adapter, and one whose Overdrive query fails. Each entry
// is named "Entry i".
inline void playAdapters(AdlConfig& a, int entries, int at, int version) {
    a.adapters = a.infoEntries = entries;
    a.card = at;
    const AdlEntry decoys[] = {
        {adlAmdVendor, 0, 1, 0, 8, ""},
        {adlAmdVendor, 1, 0, 0, 8, ""},
        {4318, 1, 1, 0, 8, ""},
        {adlAmdVendor, 1, 1, -8, 8, ""},
    };
    for (int i = 0, decoy = 0; i < adlMaxEntries; ++i) {
        a.entry[i] = i == at ? AdlEntry{adlAmdVendor, 1, 1, 0, version, ""} : decoys[decoy++ % 4];
        std::snprintf(a.entry[i].name, sizeof a.entry[i].name, "Entry %d", i);
    }
}

}  // namespace gpustandin

class GpuStandIns : public testing::Test {
protected:
    GpuStandIns() {
        // Copies left behind by a test that crashed would answer for the next.
        using gpustandin::StandInHost;
        for (const std::wstring& folder : {StandInHost::systemFolder(), StandInHost::programFolder()})
            for (const wchar_t* name : {L"nvapi64.dll", L"atiadlxx.dll"})
                DeleteFileW((folder + L"\\" + name).c_str());

        // A healthy card of each maker unless a test says otherwise.
        gpustandin::NvConfig& n = nv();
        n.gpuCount = 1;
        n.load = 37;
        n.temperature = 64;
        n.dedicated = 8'388'608;
        n.available = 8'388'608;
        n.curAvailable = 6'291'456;
        n.clock = 1'531'000;
        setText(n.name, "NVIDIA GeForce RTX 3070");
        setText(n.description, "NVAPI_NVIDIA_DEVICE_NOT_FOUND");

        gpustandin::AdlConfig& a = adl();
        a.adapters = 2;
        a.infoEntries = 2;
        a.millidegrees = 45'500;
        a.engineClock = 120'000;
        a.activity = 57;
        setText(a.name, "AMD Radeon RX 7900 XTX");
        a.nameBytes = 256;
    }

    void SetUp() override { ASSERT_TRUE(host.ready()); }

    void TearDown() override {
        // Each reader gives its library back when destroyed.
        EXPECT_EQ(GetModuleHandleW(L"nvapi64.dll"), nullptr) << "nvapi64.dll still loaded";
        EXPECT_EQ(GetModuleHandleW(L"atiadlxx.dll"), nullptr) << "atiadlxx.dll still loaded";
        EXPECT_TRUE(host.removeAll());
    }

    void installNvidia() { ASSERT_TRUE(host.install(L"NvapiStandIn.dll", L"nvapi64.dll")); }
    void installAmd(const wchar_t* built = L"AdlStandIn.dll") { ASSERT_TRUE(host.install(built, L"atiadlxx.dll")); }

    gpustandin::NvConfig& nv() { return host.block().nv; }
    gpustandin::AdlConfig& adl() { return host.block().adl; }
    gpustandin::NvRecord& nvSeen() { return host.block().nvSeen; }
    gpustandin::AdlRecord& adlSeen() { return host.block().adlSeen; }

    gpustandin::StandInHost host;
};
