// Measures what the statistics collector costs the frame loop: one cycle
// with and without the unread-mail walk, with Core Temp absent and present,
// one processor-times sample, the clock text, and one read of the hardware
// monitors' WMI. Prints medians in microseconds.
#include "WebServerStandIn.h"  // winsock2.h before windows.h

#include "ClockText.h"
#include "CoreTemp.h"
#include "CpuUsage.h"
#include "FigureSampler.h"
#include "HardwareMonitor.h"
#include "HwInfoPublisher.h"
#include "SensorCards.h"
#include "SensorGpu.h"
#include "SensorTable.h"
#include "ScopedWin.h"
#include "SystemInfo.h"
#include "UnreadMail.h"
#include "WebServer.h"
#include "WebServerTrees.h"

#include "BenchClock.h"
#include "FakeWmi.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using timing::median;
using timing::nowUs;

// Cycles split into those that walked the mail key (every eleventh) and the rest.
void measureCycles(SystemInfo& info, const char* label) {
    const int cycles = 2200;
    std::vector<double> plain, withMail;
    for (int i = 0; i < cycles; ++i) {
        double start = nowUs();
        info.onUpdate();
        double spent = nowUs() - start;
        // The collector polls in its 11th, 22nd, ... cycle since construction.
        (i % 11 == 10 ? withMail : plain).push_back(spent);
    }
    std::printf("onUpdate, %s: median %.1f us without the mail walk (%zu runs), %.1f us with it (%zu runs)\n", label,
                median(plain), plain.size(), median(withMail), withMail.size());
}

// Real processor times, but a tick count that says 300 ms have passed, so
// every call samples.
class EverySampleTimes : public CpuTimeSource {
public:
    uint32_t tickCount() override { return tick += 300; }
    bool hasSystemTimes() override { return systemCpuTimes().hasSystemTimes(); }
    void systemTimes(int64_t& idle, int64_t& kernel, int64_t& user) override {
        systemCpuTimes().systemTimes(idle, kernel, user);
    }
    bool hasProcessorQuery() override { return systemCpuTimes().hasProcessorQuery(); }
    long queryProcessors(void* buffer, uint32_t length, uint32_t* returned) override {
        return systemCpuTimes().queryProcessors(buffer, length, returned);
    }

private:
    uint32_t tick = 0;
};

// The system's figure sources, with a clock that says a second has passed
// at every look, so every cycle takes a reading.
class EverySecondSources : public FigureSources {
public:
    uint64_t tickMs() override { return tick += 1000; }
    bool processorTimes(std::vector<CpuTimes>& out) override { return timed(cpu, [&] { return system().processorTimes(out); }); }
    bool adapters(std::vector<AdapterCounters>& out) override { return timed(net, [&] { return system().adapters(out); }); }
    bool diskBytes(uint64_t& r, uint64_t& w) override { return timed(disk, [&] { return system().diskBytes(r, w); }); }
    bool programs(std::vector<ProgramTimes>& out) override { return timed(list, [&] { return system().programs(out); }); }
    uint32_t processorCount() override { return system().processorCount(); }

    std::vector<double> cpu, net, disk, list;

private:
    static FigureSources& system() { return systemFigureSources(); }
    template <typename Read>
    static bool timed(std::vector<double>& into, Read read) {
        double start = nowUs();
        bool ok = read();
        into.push_back(nowUs() - start);
        return ok;
    }
    uint64_t tick = 0;
};

void measureFigures() {
    EverySecondSources sources;
    FigureSampler sampler(sources);
    MoreFigures figures;
    auto run = [&](const char* label) {
        std::vector<double> cycles;
        for (int i = 0; i < 300; ++i) {
            double start = nowUs();
            sampler.cycle(figures);
            cycles.push_back(nowUs() - start);
        }
        double sum = 0;
        for (double c : cycles) sum += c;
        std::printf("More figures page's reading (once a second), %s: median %.1f us, mean %.1f us a second (%zu runs)\n",
                    label, median(cycles), sum / static_cast<double>(cycles.size()), cycles.size());
    };
    run("page not shown (network and disks every 10 s)");
    std::printf("  of which: per-processor times %.1f us (%zu processors), adapters %.1f us (%zu reads), disks %.1f us "
                "(%s)\n",
                median(sources.cpu), figures.processorLoads.size(), median(sources.net), sources.net.size(),
                median(sources.disk), figures.hasDisks ? "counters" : "none on this system");
    sampler.watchPage(true, figures);
    sources.list.clear();
    sources.net.clear();
    run("page shown (network, disks and process list every second)");
    std::printf("  of which: adapters %.1f us (%zu reads), process list %.1f us\n", median(sources.net),
                sources.net.size(), median(sources.list));
}

// One read of the hardware monitors' WMI: the system's (under Wine neither
// namespace is there, so each read is two failed connections) and the
// tests' provider with each machine. The limits let every read query; in
// the applet a read queries at most once a second and gives the last set
// between.
void measureHardwareMonitor() {
    HardwareMonitor::Limits everyRead;
    everyRead.queryEveryMs = 0;
    everyRead.retryEveryMs = 0;
    auto time = [](HardwareMonitor& monitor, int runs, size_t& readings, bool& ok) {
        std::vector<double> spent;
        SensorSet set;
        for (int i = 0; i < runs; ++i) {
            double start = nowUs();
            ok = monitor.read(set);
            spent.push_back(nowUs() - start);
        }
        readings = set.size();
        return median(spent);
    };
    size_t readings = 0;
    bool ok = false;
    {
        auto system = std::make_unique<SystemWmi>();
        SystemWmi* wmi = system.get();
        HardwareMonitor monitor(std::move(system), everyRead);
        double us = time(monitor, 500, readings, ok);
        std::printf("hardware monitor read, system WMI (%s, %d connection tries): median %.1f us (500 runs)\n",
                    ok ? "readings" : "not running", wmi->connectAttempts(), us);

        std::vector<WmiRow> rows;
        std::vector<double> spent;
        for (int i = 0; i < 500; ++i) {
            double start = nowUs();
            wmi->select(L"root\\cimv2", L"Win32_OperatingSystem", {L"Caption", L"Name"}, rows, 1000);
            spent.push_back(nowUs() - start);
        }
        std::printf("  beside it, one query of a namespace that is there (root\\cimv2, %zu row): median %.1f us\n",
                    rows.size(), median(spent));
    }
    {
        HardwareMonitor monitor;  // as the applet makes it
        std::vector<double> spent;
        SensorSet set;
        for (int i = 0; i < 2000; ++i) {
            double start = nowUs();
            monitor.read(set);
            spent.push_back(nowUs() - start);
        }
        std::printf("hardware monitor read, system WMI, default limits (once a second, retry after 5 s): median %.2f us "
                    "(2000 runs)\n", median(spent));
    }
    struct Machine {
        const char* name;
        WmiNamespace rows;
    };
    for (const Machine& m : {Machine{"AMD desktop", wmirows::amdDesktop()}, Machine{"Intel desktop", wmirows::intelDesktop()},
                             Machine{"hybrid laptop", wmirows::hybridLaptop()}}) {
        auto fake = std::make_unique<FakeWmi>();
        fake->namespaces[HardwareMonitor::libreNamespace] = m.rows;
        FakeWmi* wmi = fake.get();
        HardwareMonitor monitor(std::move(fake), everyRead);
        double us = time(monitor, 2000, readings, ok);
        std::printf("hardware monitor read, test provider, %s: median %.1f us, %zu readings (%s, %d queries)\n", m.name,
                    us, readings, ok ? "ok" : "FAILED", static_cast<int>(wmi->calls.size()));
    }
    // What the collector's other cycles pay: the last set, copied.
    auto fake = std::make_unique<FakeWmi>();
    fake->namespaces[HardwareMonitor::libreNamespace] = wmirows::intelDesktop();
    HardwareMonitor monitor(std::move(fake));
    double us = time(monitor, 2000, readings, ok);
    std::printf("hardware monitor read between queries (the last set, %zu readings): median %.2f us\n", readings, us);
}

// A machine with many sensors: the AMD desktop's readings and enough more
// (fans, voltages, per-core figures) to make about `readings` in all.
std::vector<hwinfostandin::Sensor> manyReadings(size_t readings) {
    using namespace hwinfostandin;
    std::vector<Sensor> sensors = amdDesktopWithIntelCard();
    size_t have = 0;
    for (const Sensor& s : sensors) have += s.readings.size();
    for (int board = 0; have < readings; ++board) {
        Sensor extra{"Bench Board Sensor " + std::to_string(board), {}};
        for (int i = 0; i < 20 && have < readings; ++i, ++have)
            extra.readings.push_back({i % 2 ? Fan : Volt, "Reading " + std::to_string(i), i % 2 ? "RPM" : "V", 1.0 + i});
        sensors.push_back(std::move(extra));
    }
    return sensors;
}

template <typename Work>
double timed(int runs, Work work) {
    std::vector<double> spent;
    for (int i = 0; i < runs; ++i) {
        double start = nowUs();
        work();
        spent.push_back(nowUs() - start);
    }
    return median(spent);
}

// HWiNFO's shared memory: one read (mutex, mapping, copy, parse), the parse
// and the naming table alone, and the collector's cycle with HWiNFO as its source.
void measureHwInfo() {
    for (size_t count : {size_t{22}, size_t{300}, size_t{1000}}) {
        hwinfostandin::Publisher hwinfo(1 << 20);
        if (!hwinfo.ok()) {
            std::printf("HWiNFO's mapping exists already: not measured\n");
            return;
        }
        auto bytes = hwinfostandin::build(manyReadings(count));
        hwinfo.publish(bytes);
        HwInfoProgram program;
        SensorSet set;
        double read = timed(2000, [&] { program.read(set); });
        double parse = timed(2000, [&] { hwinfo::parse(bytes.data(), bytes.size(), set); });
        double table = timed(2000, [&] {
            ProcessorFigures cpu = processorFigures(set);
            GpuFigures gpu = gpuFigures(set);
            (void)cpu;
            (void)gpu;
        });
        // Every card with its figures, as a cycle beside a vendor card or a chosen card takes them.
        double cards = timed(2000, [&] { (void)sensorCards(set); });
        std::printf("HWiNFO read, %zu readings (%zu bytes): median %.1f us; of which parse %.1f us; the naming table "
                    "%.1f us; every card %.1f us\n",
                    set.size(), bytes.size(), read, parse, table, cards);
        if (count == 300) {
            SystemInfo info;
            measureCycles(info, "HWiNFO present (300 readings), no Core Temp");
        }
    }
    // What a sensor card lacking its name or memory asks once: the system's adapters.
    SystemDisplayAdapters adapters;
    std::vector<DisplayAdapter> listed;
    double asked = nowUs();
    double first = timed(1, [&] { adapters.list(listed); });
    while (!adapters.list(listed)) Sleep(1);
    double ready = nowUs() - asked;
    double later = timed(200, [&] { adapters.list(listed); });
    std::printf("The system's display adapters (DXGI, listed once a process on a thread): the first ask %.1f us, the "
                "list there after %.0f us, later asks median %.2f us, %zu listed\n",
                first, ready, later, listed.size());
}

// The web server's read as the worker makes it once a second: a real-size
// tree over WinHTTP from a server on 127.0.0.1, and the parse alone.
void measureWebServer() {
    const std::string body = webtrees::tree(webtrees::realSize());
    SensorSet set;
    double parse = timed(500, [&] { webServerReadings(body, set); });
    const size_t readings = set.size();
    WebServerStandIn http;
    if (!http.ok()) {
        std::printf("web server: no port for the stand-in, not measured\n");
        return;
    }
    http.answer({body, 200, 0, "", ""});
    LibreWebServer server;
    server.configure({http.port(), L"", L""});
    bool ok = true;
    double read = timed(200, [&] { ok = server.read(set) && ok; });
    std::printf("web server read (WinHTTP, 127.0.0.1, %zu bytes, %zu readings%s): median %.1f us; of which parse "
                "%.1f us\n",
                body.size(), readings, ok ? "" : ", SOME FAILED", read, parse);
}

}  // namespace

int main() {
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;

    // Two mail accounts to walk, unless a mail program keeps real counts here.
    bool ownMailKey = false;
    {
        Tiravo::UniqueKey existing;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, unreadMailKey, 0, KEY_READ, existing.put()) != ERROR_SUCCESS) {
            ownMailKey = true;
            for (const wchar_t* account : {L"\\bench-one", L"\\bench-two"}) {
                Tiravo::UniqueKey key;
                std::wstring path = std::wstring(unreadMailKey) + account;
                RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, key.put(),
                                nullptr);
                DWORD count = 3;
                RegSetValueExW(key.get(), L"MessageCount", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&count), 4);
            }
        }
    }

    {
        SystemInfo info;
        // Calls closer than 200 ms reuse the last load figure; the sample
        // itself is measured on its own below.
        measureCycles(info, "Core Temp absent");

        Tiravo::UniqueHandle mapping(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                                        sizeof(CoreTempSharedData), CoreTempProxy::mappingName));
        Tiravo::UniqueHandle mutex(CreateMutexW(nullptr, FALSE, CoreTempProxy::mutexName));
        if (mapping && GetLastError() != ERROR_ALREADY_EXISTS) {
            CoreTempSharedData data{};
            data.cpuCount = 1;
            data.coreCount = 8;
            for (int i = 0; i < 8; ++i) data.temp[i] = 40.0f + static_cast<float>(i);
            std::strcpy(data.cpuName, "Bench Processor");
            data.cpuSpeed = 3600.0f;
            data.fsbSpeed = 100.0f;
            data.multiplier = 36.0f;
            Tiravo::UniqueView view(MapViewOfFile(mapping.get(), FILE_MAP_WRITE, 0, 0, sizeof data));
            if (view) std::memcpy(view.get(), &data, sizeof data);
        }
        measureCycles(info, "Core Temp present (8 cores)");

        EverySampleTimes times;
        CpuUsage usage(times);
        std::vector<double> samples;
        for (int i = 0; i < 2000; ++i) {
            double start = nowUs();
            usage.getUsage();
            samples.push_back(nowUs() - start);
        }
        std::printf("processor load sample: median %.1f us (%zu runs)\n", median(samples), samples.size());

        std::vector<double> clock;
        for (int i = 0; i < 5000; ++i) {
            double start = nowUs();
            std::wstring text = info.clockText();
            clock.push_back(nowUs() - start);
        }
        std::printf("clockText: median %.2f us (%zu runs)\n", median(clock), clock.size());
    }
    measureHwInfo();
    measureWebServer();
    measureFigures();
    measureHardwareMonitor();

    if (ownMailKey) RegDeleteTreeW(HKEY_CURRENT_USER, unreadMailKey);
    CoUninitialize();
    return 0;
}
