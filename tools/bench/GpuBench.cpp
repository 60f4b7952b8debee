// Measures one getStats of each GPU reader against the stand-in vendor
// libraries (copied into the system folder for the run). Prints the median
// cost of a call in microseconds.
#include "GpuAmd.h"
#include "GpuNvidia.h"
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
    block.adl.adapters = 1;
    block.adl.infoEntries = 1;
    block.adl.millidegrees = 45'500;
    block.adl.engineClock = 120'000;
    block.adl.activity = 57;
    setText(block.adl.name, "AMD stand-in");
    block.adl.nameBytes = 256;

    if (!host.install(L"NvapiStandIn.dll", L"nvapi64.dll") || !host.install(L"AdlStandIn.dll", L"atiadlxx.dll")) {
        std::printf("could not copy the stand-ins (built with the tests) into %ls\n",
                    gpustandin::StandInHost::systemFolder().c_str());
        return 1;
    }
    {
        GpuNvidia nvidia;
        bench("NVIDIA", nvidia);
    }
    {
        GpuAmd amd;
        bench("AMD", amd);
    }
    return host.removeAll() ? 0 : 1;
}
