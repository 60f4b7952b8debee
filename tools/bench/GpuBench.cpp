// Measures one getStats of each GPU reader, and of the AMD reader on each of
// its paths, against the stand-in vendor libraries (copied into the system
// folder for the run), and one listing of every card, as the look for a
// chosen card that is missing makes it. Prints median costs in microseconds.
#include "GpuAmd.h"
#include "GpuNvidia.h"
#include "GpuReaders.h"
#include "StandInHost.h"

#include "BenchClock.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

using timing::median;
using timing::nowUs;

// A call is far below the clock's resolution, so each run times a batch.
void bench(const char* name, GpuVendor& reader) {
    if (!reader.init()) {
        std::printf("%s: init failed: %ls\n", name, reader.getErrorText().c_str());
        return;
    }
    constexpr int runs = 201;
    constexpr int batch = 1000;
    volatile uint32_t sink = 0;
    for (int i = 0; i < batch; ++i) sink = sink + reader.getStats().load;  // warm up
    std::vector<double> perCall;
    for (int run = 0; run < runs; ++run) {
        double start = nowUs();
        for (int i = 0; i < batch; ++i) sink = sink + reader.getStats().load;
        perCall.push_back((nowUs() - start) / batch);
    }
    std::printf("%s getStats: median %.3f us per call (%d runs of %d calls; fastest run %.3f us)\n", name,
                median(perCall), runs, batch, *std::min_element(perCall.begin(), perCall.end()));
}

template <size_t N>
void setText(char (&out)[N], const char* text) {
    std::memset(out, 0, N);
    std::memcpy(out, text, std::min(N, std::strlen(text)));
}

// The AMD card at index `at` of `entries` adapters, the others removed cards.
void playAmd(gpustandin::AdlConfig& a, int entries, int at, int version, int shareMemory) {
    a = {};
    a.adapters = a.infoEntries = entries;
    a.card = at;
    for (int i = 0; i < entries; ++i) a.entry[i] = {gpustandin::adlAmdVendor, i == at, 1, 0, version, ""};
    setText(a.name, "AMD stand-in");
    a.nameBytes = 256;
    a.millidegrees = 45'500;
    a.engineClock = 120'000;
    a.activity = 57;
    a.sensor[1] = {1, 1200};
    a.sensor[8] = {1, 45};
    a.sensor[19] = {1, 57};
    a.shareMemorySupported = shareMemory;
    a.sensorTypes = 8;
    a.vramUsedMb = 2048;
    a.memoryBytes = 8LL << 30;
}

// A listing loads and unloads the libraries: timed call by call.
void benchListing(const char* name) {
    constexpr int runs = 101;
    size_t cards = listGpuCards().size();  // warm up
    std::vector<double> perCall;
    for (int run = 0; run < runs; ++run) {
        double start = nowUs();
        cards = listGpuCards().size();
        perCall.push_back(nowUs() - start);
    }
    std::printf("%s listGpuCards: median %.1f us per listing of %zu cards (%d runs; fastest %.1f us)\n", name,
                median(perCall), cards, runs, *std::min_element(perCall.begin(), perCall.end()));
}

}  // namespace

int main() {
    gpustandin::StandInHost host;
    if (!host.ready()) {
        std::printf("could not create the stand-ins' shared block\n");
        return 1;
    }
    gpustandin::Block& block = host.block();
    block.nv.gpuCount = 1;
    block.nv.load = 37;
    block.nv.temperature = 64;
    block.nv.available = 8'388'608;
    block.nv.curAvailable = 6'291'456;
    block.nv.clock = 1'531'000;

    auto install = [&](const wchar_t* built, const wchar_t* vendorName) {
        if (host.install(built, vendorName)) return true;
        std::printf("could not copy %ls (built with the tests) into %ls\n", built,
                    gpustandin::StandInHost::systemFolder().c_str());
        return false;
    };
    if (!install(L"NvapiStandIn.dll", L"nvapi64.dll")) return 1;
    {
        GpuNvidia nvidia;
        bench("NVIDIA", nvidia);
    }
    if (!host.removeAll()) return 1;

    struct AmdPath {
        const char* name;
        const wchar_t* library;
        int entries, at, version, shareMemory;
    };
    const AmdPath paths[] = {
        {"AMD, older driver (Overdrive6, adapter 0, no memory figures)", L"AdlStandInToday.dll", 1, 0, 6, 0},
        {"AMD Overdrive6", L"AdlStandIn.dll", 2, 1, 6, 0},
        {"AMD Overdrive8, PMLog query", L"AdlStandIn.dll", 3, 2, 8, 0},
        {"AMD Overdrive8, PMLog shared memory", L"AdlStandIn.dll", 2, 1, 8, 1},
    };
    for (const AmdPath& p : paths) {
        playAmd(block.adl, p.entries, p.at, p.version, p.shareMemory);
        if (!install(p.library, L"atiadlxx.dll")) return 1;
        {
            GpuAmd amd;
            bench(p.name, amd);
        }
        if (!host.removeAll()) return 1;
    }
    // Two NVIDIA cards and an AMD card beside another maker's entry, listed with NVIDIA's reader live.
    block.nv.gpuCount = 2;
    playAmd(block.adl, 3, 1, 8, 0);
    if (!install(L"NvapiStandIn.dll", L"nvapi64.dll") || !install(L"AdlStandIn.dll", L"atiadlxx.dll")) return 1;
    {
        GpuNvidia live;
        if (live.init()) benchListing("Two NVIDIA cards and one AMD card,");
    }
    if (!host.removeAll()) return 1;
    return 0;
}
