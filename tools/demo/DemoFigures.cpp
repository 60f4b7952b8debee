// Made-up figures for tools/run.sh --demo. Plays Core Temp and an NVIDIA card
// (the tests' Core Temp publisher and GPU stand-in), starts the program named
// on its command line, and lets the figures drift slowly while it runs, so
// every panel shows something and the history graphs fill. Ends with the
// program's exit code, taking the stand-in out of the system folder again.
// With --hwinfo it plays HWiNFO instead (an AMD processor and an Intel card
// that no vendor library reads). With --publish it only publishes, until it
// is ended, for a benchmark's applet.
//   DemoFigures.exe [--hwinfo] <program> [arguments...]
//   DemoFigures.exe --publish coretemp|hwinfo|hwinfo-nocard|webserver|webserver-nocard
#include "WebServerStandIn.h"  // winsock2.h before windows.h

#include "CoreTempPublisher.h"
#include "HwInfoPublisher.h"
#include "StandInHost.h"
#include "UnreadMail.h"
#include "WebServerTrees.h"

#include <windows.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <optional>
#include <string>
#include <vector>

namespace {

// The raw command line after its first word.
const wchar_t* afterWord(const wchar_t* p) {
    if (*p == L'"') {
        for (++p; *p && *p != L'"'; ++p) {
        }
        if (*p) ++p;
    } else {
        while (*p && *p != L' ' && *p != L'\t') ++p;
    }
    while (*p == L' ' || *p == L'\t') ++p;
    return p;
}

// Everything after our own name on the raw command line.
std::wstring childCommandLine() { return afterWord(GetCommandLineW()); }

// Takes a leading option off the command line.
bool takeOption(std::wstring& command, const wchar_t* option) {
    size_t n = std::wcslen(option);
    if (command.compare(0, n, option) != 0 || (command.size() > n && command[n] != L' ')) return false;
    command = afterWord(command.c_str());
    return true;
}

// A slow swing between lo and hi: two waves of unrelated periods, so the
// graphs do not repeat every few seconds.
double drift(double seconds, double lo, double hi, double period, double phase) {
    double a = std::sin(seconds * 6.283185 / period + phase);
    double b = std::sin(seconds * 6.283185 / (period * 0.37) + phase * 1.7);
    return lo + (hi - lo) * (0.5 + 0.35 * a + 0.15 * b);
}

template <size_t N>
void setText(char (&out)[N], const char* text) {
    std::memset(out, 0, N);
    std::memcpy(out, text, std::strlen(text) < N ? std::strlen(text) : N);
}

constexpr uint32_t cores = 4;

void publishCpu(CoreTempPublisher& coreTemp, double t) {
    CoreTempSharedData data = CoreTempPublisher::readings(1, cores, "Demo CPU");
    data.multiplier = static_cast<float>(std::round(drift(t, 34.0, 46.0, 53.0, 0.3)));
    data.cpuSpeed = data.multiplier * data.fsbSpeed;
    data.vid = static_cast<float>(std::round(drift(t, 1.10, 1.32, 53.0, 0.3) * 200.0) / 200.0);  // 5 mV steps
    for (uint32_t core = 0; core < cores; ++core) {
        data.temp[core] = static_cast<float>(std::round(drift(t, 38.0, 66.0, 47.0, core * 0.8)));
        data.load[core] = static_cast<uint32_t>(drift(t, 5.0, 90.0, 41.0, core * 0.8));
    }
    // Under Core Temp's mutex, as the reader copies it.
    WaitForSingleObject(coreTemp.mutexHandle(), 1000);
    coreTemp.publish(data);
    ReleaseMutex(coreTemp.mutexHandle());
}

// An AMD desktop with an Intel card as HWiNFO shows it, with a hotter drive
// and board reading beside the processor's.
void publishHwInfo(hwinfostandin::Publisher& hwinfo, double t, bool withCard = true) {
    using namespace hwinfostandin;
    double multiplier = std::round(drift(t, 36.0, 47.0, 53.0, 0.3));
    std::vector<Sensor> sensors = amdDesktopWithIntelCard(std::round(drift(t, 41.0, 68.0, 47.0, 0.0) * 10.0) / 10.0,
                                                          std::round(drift(t, 70.0, 74.0, 97.0, 1.0)));
    sensors[1].name = sensors[2].name = "CPU [#0]: Demo AMD CPU";
    sensors[2].name += ": Enhanced";
    sensors[1].readings[0].value = multiplier * 99.99 - 24.0;
    sensors[1].readings[1].value = multiplier * 99.99;
    sensors[2].readings[3].value = std::round(drift(t, 1.10, 1.38, 53.0, 0.3) * 200.0) / 200.0;
    sensors[5].name = "GPU [#0]: Demo Intel Arc GPU:";
    sensors[5].readings[0].value = std::round(drift(t, 44.0, 78.0, 61.0, 0.2));
    sensors[5].readings[1].value = std::round(drift(t, 1'100.0, 2'400.0, 37.0, 1.1));
    sensors[5].readings[2].value = drift(t, 8.0, 95.0, 37.0, 1.1);
    sensors[5].readings[3].value = drift(t, 30.0, 75.0, 73.0, 2.0);
    if (!withCard) sensors.pop_back();
    hwinfo.publish(sensors);
}

// Publishes until this process is ended.
int publishOnly(const std::wstring& which) {
    ULONGLONG start = GetTickCount64();
    auto seconds = [&] { return static_cast<double>(GetTickCount64() - start) / 1000.0; };
    if (which == L"hwinfo" || which == L"hwinfo-nocard") {
        hwinfostandin::Publisher hwinfo;
        if (!hwinfo.ok()) return 1;
        for (;;) {
            publishHwInfo(hwinfo, seconds(), which == L"hwinfo");
            Sleep(250);
        }
    }
    if (which == L"coretemp") {
        CoreTempPublisher coreTemp;
        if (!coreTemp.ok()) return 1;
        for (;;) {
            publishCpu(coreTemp, seconds());
            Sleep(250);
        }
    }
    if (which == L"webserver" || which == L"webserver-nocard") {
        // LibreHardwareMonitor's web server on its default port, a tree of a
        // real machine's size with the processor warming up and cooling.
        WebServerStandIn http(static_cast<uint16_t>(WebServerSettings::defaultPort));
        if (!http.ok()) return 1;
        for (;;) {
            auto machine = webtrees::realSize(drift(seconds(), 40.0, 75.0, 61.0, 1.0));
            if (which == L"webserver-nocard") std::erase_if(machine, [](const auto& h) { return h.id[1] == 'g'; });
            http.answer({webtrees::tree(machine), 200, 0, "", ""});
            Sleep(250);
        }
    }
    std::fprintf(stderr, "--publish wants coretemp, hwinfo, hwinfo-nocard, webserver or webserver-nocard\n");
    return 2;
}

void publishGpu(gpustandin::NvConfig& n, double t) {
    n.load = static_cast<uint32_t>(drift(t, 8.0, 95.0, 37.0, 1.1));
    n.temperature = static_cast<int32_t>(drift(t, 44.0, 78.0, 61.0, 0.2));
    n.clock = static_cast<uint32_t>(drift(t, 1'100.0, 1'900.0, 37.0, 1.1)) * 1000;
    n.curAvailable = static_cast<uint32_t>(drift(t, 2'500'000.0, 6'000'000.0, 73.0, 2.0));
}

// An account of unread mail in the per-user list mail programs keep, for as
// long as the object lives; the list goes again with it if it made the list.
class DemoMail {
public:
    DemoMail() {
        Tiravo::UniqueKey probe;
        madeList = RegOpenKeyExW(HKEY_CURRENT_USER, unreadMailKey, 0, KEY_READ, probe.put()) != ERROR_SUCCESS;
        if (RegCreateKeyExW(HKEY_CURRENT_USER, accountKey().c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, key.put(),
                            nullptr) != ERROR_SUCCESS)
            key.reset();
    }
    ~DemoMail() {
        key.reset();
        RegDeleteKeyW(HKEY_CURRENT_USER, accountKey().c_str());
        if (madeList) RegDeleteKeyW(HKEY_CURRENT_USER, unreadMailKey);
    }
    DemoMail(const DemoMail&) = delete;
    DemoMail& operator=(const DemoMail&) = delete;

    void publish(DWORD count) {
        if (key) RegSetValueExW(key.get(), L"MessageCount", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&count), 4);
    }

    // tools/env.sh finds a leftover one by this name.
    static constexpr const wchar_t* account = L"demo@pendravine.invalid";

private:
    static std::wstring accountKey() { return std::wstring(unreadMailKey) + L"\\" + account; }
    Tiravo::UniqueKey key;
    bool madeList = false;
};

// The program named first on the command line, copied with the disk
// stand-in as pdh.dll into a folder of the prefix's own (its temporary
// folder), so that demonstrations in two prefixes of a clone never share it
// and one that was killed leaves it in its prefix, not in the build folder.
class DemoCopy {
public:
    DemoCopy() {
        wchar_t self[MAX_PATH];
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        binFolder = self;
        binFolder.erase(binFolder.find_last_of(L'\\'));
        wchar_t temp[MAX_PATH];
        DWORD n = GetTempPathW(MAX_PATH, temp);
        if (n == 0 || n >= MAX_PATH) return;
        folder = std::wstring(temp, n) + L"pendravine-demo";
        CreateDirectoryW(folder.c_str(), nullptr);
        ok = CopyFileW((binFolder + L"\\PdhStandIn.dll").c_str(), (folder + L"\\pdh.dll").c_str(), FALSE) &&
             CopyFileW((binFolder + L"\\IfTableStandIn.dll").c_str(), (folder + L"\\iphlpapi.dll").c_str(), FALSE);
    }
    ~DemoCopy() {
        if (!program.empty()) DeleteFileW(program.c_str());
        DeleteFileW((folder + L"\\pdh.dll").c_str());
        DeleteFileW((folder + L"\\iphlpapi.dll").c_str());
        RemoveDirectoryW(folder.c_str());
    }
    DemoCopy(const DemoCopy&) = delete;
    DemoCopy& operator=(const DemoCopy&) = delete;
    bool ready() const { return ok; }

    // The command line with its program replaced by the copy.
    std::wstring commandLine(const std::wstring& command) {
        std::wstring first, rest;
        if (!command.empty() && command[0] == L'"') {
            size_t end = command.find(L'"', 1);
            first = command.substr(1, end == std::wstring::npos ? std::wstring::npos : end - 1);
            rest = end == std::wstring::npos ? L"" : command.substr(end + 1);
        } else {
            size_t end = command.find(L' ');
            first = command.substr(0, end);
            rest = end == std::wstring::npos ? L"" : command.substr(end);
        }
        program = folder + first.substr(first.find_last_of(L"\\/"));
        if (!CopyFileW(first.c_str(), program.c_str(), FALSE)) {
            std::fprintf(stderr, "could not copy %ls (%lu)\n", first.c_str(), GetLastError());
            program.clear();
            return command;
        }
        return L"\"" + program + L"\"" + rest;
    }

private:
    std::wstring binFolder, folder, program;
    bool ok = false;
};

// A third of one processor, in bursts, until it goes.
class BusyThread {
public:
    BusyThread() : thread(CreateThread(nullptr, 0, run, this, 0, nullptr)) {}
    ~BusyThread() {
        stop = true;
        if (thread) WaitForSingleObject(thread.get(), 2000);
    }
    BusyThread(const BusyThread&) = delete;
    BusyThread& operator=(const BusyThread&) = delete;

private:
    static DWORD WINAPI run(void* self) {
        auto* busy = static_cast<BusyThread*>(self);
        volatile uint64_t sink = 0;
        while (!busy->stop) {
            ULONGLONG until = GetTickCount64() + 30;
            while (GetTickCount64() < until) sink = sink + 1;
            Sleep(60);
        }
        return 0;
    }
    std::atomic<bool> stop{false};
    Tiravo::UniqueHandle thread;
};

}  // namespace

int main() {
    std::wstring command = childCommandLine();
    if (takeOption(command, L"--publish")) return publishOnly(command);
    const bool hwinfoDemo = takeOption(command, L"--hwinfo");
    if (command.empty()) {
        std::fprintf(stderr, "usage: DemoFigures.exe [--hwinfo] <program> [arguments...]\n");
        return 2;
    }

    // Either Core Temp and an NVIDIA card, or HWiNFO alone.
    std::optional<CoreTempPublisher> coreTemp;
    std::optional<hwinfostandin::Publisher> hwinfo;
    if (hwinfoDemo) {
        hwinfo.emplace();
    } else {
        coreTemp.emplace();
    }
    if (hwinfoDemo ? !hwinfo->ok() : !coreTemp->ok()) {
        std::fprintf(stderr, "%s shared data is already published by another program\n",
                     hwinfoDemo ? "HWiNFO's" : "Core Temp's");
        return 1;
    }
    gpustandin::StandInHost host;  // names its block in our environment, which the program inherits
    if (!host.ready()) return 1;
    gpustandin::NvConfig& n = host.block().nv;
    n.gpuCount = 1;
    n.dedicated = 8'388'608;  // 8 GB
    n.available = 8'388'608;
    setText(n.name, "Demo GPU");
    setText(n.description, "NVAPI_OK");
    DemoMail mail;
    if (hwinfoDemo) {
        publishHwInfo(*hwinfo, 0.0);
    } else {
        publishCpu(*coreTemp, 0.0);
        publishGpu(n, 0.0);
    }
    mail.publish(3);
    // A library of that name is a real driver's: never replace it. (tools/env.sh
    // has already taken out one left by an interrupted demonstration.)
    const std::wstring vendorLibrary = gpustandin::StandInHost::systemFolder() + L"\\nvapi64.dll";
    if (!hwinfoDemo && GetFileAttributesW(vendorLibrary.c_str()) != INVALID_FILE_ATTRIBUTES) {
        std::fprintf(stderr, "%ls exists: the demonstration replaces no graphics driver\n", vendorLibrary.c_str());
        return 1;
    }
    if (!hwinfoDemo && !host.install(L"NvapiStandIn.dll", L"nvapi64.dll")) {
        std::fprintf(stderr, "could not put the GPU stand-in into the system folder (%lu)\n", GetLastError());
        return 1;
    }

    // This machine has no disk counters under Wine and may carry no traffic
    // the page counts: a copy of the program beside made-up ones (a library
    // beside a program comes before the system's; Wine's own network library
    // only where run.sh says so), in a folder of our own that goes at the end.
    DemoCopy copy;
    if (!copy.ready()) return 1;
    command = copy.commandLine(command);
    // A busy program of its own for the busiest-programs panel.
    BusyThread busy;

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
        std::fprintf(stderr, "could not start %ls (%lu)\n", command.c_str(), GetLastError());
        return 1;
    }
    Tiravo::UniqueHandle process(info.hProcess), thread(info.hThread);
    ULONGLONG start = GetTickCount64();
    while (WaitForSingleObject(process.get(), 250) == WAIT_TIMEOUT) {
        double t = static_cast<double>(GetTickCount64() - start) / 1000.0;
        if (hwinfoDemo) {
            publishHwInfo(*hwinfo, t);
        } else {
            publishCpu(*coreTemp, t);
            publishGpu(n, t);
        }
        mail.publish(3 + static_cast<DWORD>(t / 45.0) % 4);  // now and then another one
    }
    DWORD code = 1;
    GetExitCodeProcess(process.get(), &code);
    return static_cast<int>(code);
}
